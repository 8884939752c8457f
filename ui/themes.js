'use strict';
// Themes: the list with its swatches, applying one into the nonced style
// element, the dropdown that picks one, and remembering the choice on this
// computer. The native side lists and reads the theme files.

const BUILTIN_THEME = 'recomp';
const THEME_KEY = 'orvex-launcher-theme';
const GREY = '#999';

const BUILTIN_DOTS = ['oklch(80% 0.12 85)', 'oklch(27% 0.09 295)'];

let THEMES = [{ id: BUILTIN_THEME, name: 'ORVEX Recomp', dots: BUILTIN_DOTS }];
let themeAt = 0;

function themeShell() {
  return window.__ORVEX__ || null;
}

// Local storage, every access guarded (shared with app.js): when it is not
// there a read counts as absent and a write is skipped without a word.
function storeGet(key) {
  try { return window.localStorage.getItem(key); } catch (e) { return null; }
}

function storeSet(key, value) {
  try { window.localStorage.setItem(key, value); } catch (e) { /* skipped */ }
}

function storeRemove(key) {
  try { window.localStorage.removeItem(key); } catch (e) { /* skipped */ }
}

// The value after the first "--name:" up to the next semicolon; grey when missing.
function themeToken(css, name) {
  const at = css.indexOf(name + ':');
  if (at < 0) return GREY;
  const start = at + name.length + 1;
  const end = css.indexOf(';', start);
  const value = (end < 0 ? css.slice(start) : css.slice(start, end)).trim();
  return value || GREY;
}

function readThemeCss(id) {
  const shell = themeShell();
  if (id === BUILTIN_THEME || !shell) return Promise.resolve('');
  return shell.invoke('read_theme', { id }).then((css) => (typeof css === 'string' ? css : ''), () => null);
}

// The two swatch colours: the built-in pair, or --gold and --violet-deep of the file.
function themeSwatches(id) {
  if (id === BUILTIN_THEME) return Promise.resolve(BUILTIN_DOTS);
  return readThemeCss(id).then((css) =>
    css === null ? [GREY, GREY] : [themeToken(css, '--gold'), themeToken(css, '--violet-deep')]);
}

function refreshThemes() {
  const shell = themeShell();
  if (!shell) return Promise.resolve(THEMES);
  return shell.invoke('list_themes').then((list) => {
    if (!Array.isArray(list) || list.length === 0) return THEMES;
    return Promise.all(list.map((entry) => themeSwatches(String(entry.id)))).then((dots) => {
      THEMES = list.map((entry, i) => ({ id: String(entry.id), name: String(entry.name), dots: dots[i] }));
      return THEMES;
    });
  }, () => THEMES);
}

// A swatch pair drawn through the CSSOM: colours from files never reach markup.
function paintDots(swatch, dots) {
  const [first, second] = swatch.querySelectorAll('i');
  [first, second].forEach((dot, i) => {
    const colour = dots[i];
    dot.style.background = CSS.supports('color', colour) ? colour : GREY;
  });
}

function makeSwatch(dots) {
  const swatch = document.createElement('span');
  swatch.className = 'swatch';
  swatch.setAttribute('aria-hidden', 'true');
  swatch.append(document.createElement('i'), document.createElement('i'));
  paintDots(swatch, dots);
  return swatch;
}

function drawThemeButton() {
  const theme = THEMES[themeAt];
  const name = document.getElementById('theme-name');
  const button = document.getElementById('theme-btn');
  if (!theme || !name || !button) return;
  name.textContent = theme.name;
  paintDots(button.querySelector('.swatch'), theme.dots);
}

function applyTheme(i) {
  const count = THEMES.length;
  themeAt = ((i % count) + count) % count;
  const theme = THEMES[themeAt];
  return readThemeCss(theme.id).then((css) => {
    const style = document.getElementById('theme-css');
    // A theme that cannot be read shows the built-in look; its name stays.
    if (style) style.textContent = css || '';
    fitStepColours();
    storeSet(THEME_KEY, theme.id);
    drawThemeButton();
    return theme;
  });
}

function themeIndex(id) {
  return THEMES.findIndex((theme) => theme.id === id);
}

// ---- The steps bar's colours ------------------------------------------------
//
// The steps bar lies on the header, whose colour every theme (a player's own
// too) sets as it likes, while the steps' own colours are the page's. After
// each theme applies, every step colour that stands out too little from what
// it is drawn on is moved toward white or black just far enough: text to
// 4.5:1, rings and pills to 3:1. A colour that already stands out is kept.

const TEXT_CONTRAST = 4.5;
const SHAPE_CONTRAST = 3;
// Aimed a little above the ratio, so that rounding in the drawn colours never
// takes a moved colour back below it.
const CONTRAST_MARGIN = 0.05;
const WHITE = [255, 255, 255];
const BLACK = [0, 0, 0];

let colourPainter = null;

// A CSS colour as the screen shows it over the opaque colour `under`, as 0-255
// sRGB channels: the engine parses and composites it, whatever its syntax.
function shownColour(colour, under) {
  if (!colourPainter) {
    const canvas = document.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    colourPainter = canvas.getContext('2d', { willReadFrequently: true });
  }
  const paint = colourPainter;
  paint.fillStyle = rgbText(under);
  paint.fillRect(0, 0, 1, 1);
  paint.fillStyle = colour.trim();  // a text that is no colour leaves `under`
  paint.fillRect(0, 0, 1, 1);
  return Array.from(paint.getImageData(0, 0, 1, 1).data.slice(0, 3));
}

function rgbText([r, g, b]) {
  return 'rgb(' + r + ', ' + g + ', ' + b + ')';
}

function luminance(rgb) {
  const [r, g, b] = rgb.map((c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [la, lb] = [luminance(a), luminance(b)];
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

function mixColours(from, to, share) {
  return from.map((c, i) => Math.round(c + (to[i] - c) * share));
}

// `rgb` when it stands out from `ground` by `ratio`; otherwise the least mix
// of it toward white or black that does: toward the side it already lies on
// when that side can reach the ratio, else toward the other.
function standOut(rgb, ground, ratio) {
  if (contrast(rgb, ground) >= ratio) return rgb;
  const wanted = ratio + CONTRAST_MARGIN;
  const lighter = luminance(rgb) > luminance(ground);
  let toward = lighter ? WHITE : BLACK;
  if (contrast(toward, ground) < wanted) toward = toward === WHITE ? BLACK : WHITE;
  const past = (mix) => (luminance(mix) > luminance(ground)) === (toward === WHITE) && contrast(mix, ground) >= wanted;
  let low = 0;
  let high = 1;
  for (let i = 0; i < 16; i += 1) {
    const middle = (low + high) / 2;
    if (past(mixColours(rgb, toward, middle))) high = middle;
    else low = middle;
  }
  return mixColours(rgb, toward, high);
}

// The step tokens, each with what it is drawn on and the contrast it needs.
const STEP_COLOURS = [
  { token: '--step-ink', on: 'header', ratio: TEXT_CONTRAST },
  { token: '--step-line', on: 'header', ratio: SHAPE_CONTRAST },
  { token: '--step-done-ink', on: 'header', ratio: TEXT_CONTRAST },
  { token: '--step-done', on: 'header', ratio: SHAPE_CONTRAST },
  { token: '--step-done-num', on: '--step-done', ratio: TEXT_CONTRAST },
  { token: '--step-now', on: 'header', ratio: SHAPE_CONTRAST },
  { token: '--step-now-ink', on: '--step-now', ratio: TEXT_CONTRAST },
];

function fitStepColours() {
  const root = document.documentElement;
  const header = document.querySelector('.header');
  if (!header) return;
  STEP_COLOURS.forEach(({ token }) => root.style.removeProperty(token));
  const tokens = getComputedStyle(root);
  const page = shownColour(tokens.getPropertyValue('--lilac-0'), WHITE);
  const drawn = { header: shownColour(getComputedStyle(header).backgroundColor, page) };
  STEP_COLOURS.forEach(({ token, on, ratio }) => {
    const own = shownColour(tokens.getPropertyValue(token), drawn[on]);
    const fitted = standOut(own, drawn[on], ratio);
    drawn[token] = fitted;
    if (fitted !== own) root.style.setProperty(token, rgbText(fitted));
  });
}

// ---- The dropdown ---------------------------------------------------------

function themeList() {
  return document.getElementById('theme-list');
}

function themeListOpen() {
  const list = themeList();
  return !!list && !list.hidden;
}

function closeThemeList(focusButton) {
  const list = themeList();
  if (!list || list.hidden) return;
  list.hidden = true;
  document.getElementById('theme-btn').setAttribute('aria-expanded', 'false');
  if (focusButton) document.getElementById('theme-btn').focus();
}

function drawThemeOptions() {
  const list = themeList();
  list.replaceChildren();
  THEMES.forEach((theme, i) => {
    const option = document.createElement('li');
    option.setAttribute('role', 'option');
    option.id = 'theme-opt-' + i;
    option.tabIndex = -1;
    option.dataset.index = String(i);
    option.setAttribute('aria-selected', i === themeAt ? 'true' : 'false');
    const name = document.createElement('span');
    name.textContent = theme.name;
    option.append(makeSwatch(theme.dots), name);
    list.append(option);
  });
}

function openThemeList() {
  const shown = THEMES[themeAt] ? THEMES[themeAt].id : BUILTIN_THEME;
  return refreshThemes().then(() => {
    // The shown theme's file may be gone: the built-in look is marked, nothing applied.
    const at = themeIndex(shown);
    themeAt = at < 0 ? 0 : at;
    drawThemeOptions();
    const list = themeList();
    list.hidden = false;
    document.getElementById('theme-btn').setAttribute('aria-expanded', 'true');
    const selected = list.children[themeAt];
    if (selected) selected.focus();
  });
}

function chooseTheme(i) {
  closeThemeList(true);
  return applyTheme(i);
}

function moveThemeFocus(from, step) {
  const options = Array.from(themeList().children);
  if (options.length === 0) return;
  const at = options.indexOf(from);
  const next = step === Infinity ? options.length - 1
    : step === -Infinity ? 0
      : Math.max(0, Math.min(options.length - 1, (at < 0 ? themeAt : at) + step));
  options[next].focus();
}

function wireThemeDropdown() {
  const button = document.getElementById('theme-btn');
  const list = themeList();
  if (!button || !list) return;
  button.addEventListener('click', () => {
    if (themeListOpen()) closeThemeList(false);
    else openThemeList();
  });
  list.addEventListener('click', (event) => {
    const option = event.target instanceof Element ? event.target.closest('[role="option"]') : null;
    if (option) chooseTheme(Number(option.dataset.index));
  });
  list.addEventListener('keydown', (event) => {
    const option = document.activeElement;
    const keys = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };
    if (event.key in keys) {
      event.preventDefault();
      moveThemeFocus(option, keys[event.key]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      if (option && option.dataset.index !== undefined) chooseTheme(Number(option.dataset.index));
    } else if (event.key === 'Escape') {
      // The list closes; a popup or screen under it is left alone.
      event.preventDefault();
      event.stopPropagation();
      closeThemeList(true);
    } else if (event.key === 'Tab') {
      closeThemeList(false);
    }
  });
  document.addEventListener('pointerdown', (event) => {
    if (themeListOpen() && !document.getElementById('theme-dd').contains(event.target)) closeThemeList(false);
  }, true);
}

// ---- Start ----------------------------------------------------------------

function startThemes() {
  wireThemeDropdown();
  drawThemeButton();
  return refreshThemes().then(() => {
    const at = themeIndex(storeGet(THEME_KEY));
    return applyTheme(at < 0 ? 0 : at);
  });
}

// The game reports the theme chosen in it: show the same one here.
function gameTheme(id) {
  return refreshThemes().then(() => {
    const at = themeIndex(id);
    if (at >= 0 && at !== themeAt) return applyTheme(at);
    return null;
  });
}

const themesReady = startThemes();
