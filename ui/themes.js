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
    storeSet(THEME_KEY, theme.id);
    drawThemeButton();
    return theme;
  });
}

function themeIndex(id) {
  return THEMES.findIndex((theme) => theme.id === id);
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
