'use strict';
// The page: screens, popups, start-up and the bridge to the launcher. One
// section per screen or popup, each with its state, its drawing and its
// handlers. Text from outside is always put in with textContent.

const shellApi = window.__ORVEX__ || null;

// ---- Bridge -----------------------------------------------------------------

// One way to call the launcher; without the shell (the page opened on its own)
// every call is refused and its caller carries on without an answer.
function invoke(cmd, args) {
  if (!shellApi) return Promise.reject(new Error('no launcher'));
  return args === undefined ? shellApi.invoke(cmd) : shellApi.invoke(cmd, args);
}

// A command whose failure changes nothing: yields `fallback` instead.
function quietly(cmd, args, fallback) {
  return invoke(cmd, args).catch(() => fallback);
}

function listen(event, handler) {
  if (shellApi) shellApi.listen(event, (e) => handler(e.payload));
}

// The shell's chooser: a non-empty path, or null when the player cancels.
function chooseFile(options) {
  if (!shellApi) return Promise.resolve(null);
  return shellApi.dialog.open(Object.assign({ multiple: false }, options))
    .then((path) => (typeof path === 'string' && path !== '' ? path : null), () => null);
}

function homeDir() {
  return shellApi ? shellApi.path.homeDir().catch(() => '') : Promise.resolve('');
}

function windowCall(op) {
  if (shellApi) shellApi.window[op]().catch(() => {});
}

// A failure as the sentence the launcher gave, converted to text.
function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// ---- System words -------------------------------------------------------------

const OS_OVERRIDE_KEY = 'orvex-os-override';
const DETECTED_LINUX = typeof window.__ORVEX_OS === 'string'
  ? window.__ORVEX_OS === 'linux'
  : /Linux/.test(navigator.userAgent) && !/Windows|Android/.test(navigator.userAgent);
let LINUX = DETECTED_LINUX;
let SAVES_PLACE = 'your home folder';

// The stored override word, or null when none (any other value counts as none).
function osOverride() {
  const word = storeGet(OS_OVERRIDE_KEY);
  return word === 'linux' || word === 'windows' ? word : null;
}

function applyOs() {
  const word = osOverride();
  LINUX = word ? word === 'linux' : DETECTED_LINUX;
  document.documentElement.classList.toggle('os-linux', LINUX);
  SAVES_PLACE = LINUX ? 'your home folder' : 'AppData';
  document.querySelectorAll('.saves-place').forEach((el) => {
    el.textContent = LINUX ? 'In your home folder' : 'In AppData';
  });
  const menuName = LINUX ? 'App menu entry' : 'Start menu entry';
  document.querySelectorAll('.startmenu-name').forEach((el) => { el.textContent = menuName; });
  const shortcut = document.getElementById('set-startmenu');
  if (shortcut) shortcut.setAttribute('aria-label', menuName);
}

// ---- Keyboard focus ring ---------------------------------------------------------

document.addEventListener('pointerdown', () => document.body.classList.add('pointer'), true);
document.addEventListener('keydown', () => document.body.classList.remove('pointer'), true);

// ---- Keyboard focus ------------------------------------------------------------------

// The focus stays where the player is: a redraw, a control turning disabled and a
// popup opening never send it back to the top of the window.
const FOCUSABLE = 'button, input, textarea, select, a[href], [tabindex]:not([tabindex="-1"])';

function canTakeFocus(control) {
  return !control.disabled && control.getClientRects().length > 0;
}

// The controls of `holder` that can take the focus, in the order Tab visits them.
function controlsIn(holder) {
  return Array.from(holder.querySelectorAll(FOCUSABLE)).filter(canTakeFocus);
}

// Runs `draw`, which may replace the focused control; the focus then goes to its new
// copy, the control drawn with the same data-focus name.
function keepingFocus(draw) {
  const had = document.activeElement;
  const name = had && had.dataset ? had.dataset.focus : undefined;
  draw();
  if (name && !had.isConnected) {
    const copy = document.querySelector('[data-focus="' + CSS.escape(name) + '"]');
    if (copy) copy.focus();
  }
}

// The control nearest to `control` on its screen or popup: the next one in its own
// group, else the one before it; else the same in the group around that one.
function nearestControl(control) {
  const view = control.closest('dialog, main.screen') || document.body;
  for (let group = control.parentElement; group; group = group.parentElement) {
    const others = controlsIn(group).filter((other) => other !== control);
    const after = others.find((other) => control.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING);
    const before = others.filter((other) => !(control.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING)).pop();
    if (after || before) return after || before;
    if (group === view) break;
  }
  return null;
}

// Disables or enables `control`; a focused control about to be disabled first hands the
// focus to its nearest neighbour, which is returned (null when it had no focus to hand on).
function setDisabled(control, off) {
  const stand = off && document.activeElement === control ? nearestControl(control) : null;
  if (stand) stand.focus();
  control.disabled = off;
  return stand;
}

// Disables `control` while some work runs; the function returned enables it again and
// takes the focus back from the neighbour it was handed to, unless the player moved it.
function disabledWhile(control) {
  const stand = setDisabled(control, true);
  return () => {
    control.disabled = false;
    if (stand && document.activeElement === stand && canTakeFocus(control)) control.focus();
  };
}

// ---- Sizes for people ------------------------------------------------------------

const GIB = 1024 * 1024 * 1024;
const MIB = 1024 * 1024;

function gb(bytes) {
  const n = Number(bytes) || 0;
  if (n >= GIB) {
    const g = n / GIB;
    return (g >= 100 ? Math.round(g).toString() : g.toFixed(1)) + ' GB';
  }
  const m = Math.max(n / MIB, 0.1);
  return (m >= 10 ? Math.round(m).toString() : m.toFixed(1)) + ' MB';
}

// ---- Paths --------------------------------------------------------------------------

// A path or file name inside a sentence: its own text, in the monospace.
function pathText(path) {
  const span = document.createElement('span');
  span.className = 'mono';
  span.textContent = String(path);
  return span;
}

// A path in a one-line field keeps its end, which says where things are: one too long for the field
// loses its start to a leading "…", and the whole path is the field's tooltip. The text is measured as
// this page lays it out (in a hidden line with the field's font), so what is drawn is what fits; a field
// without a box yet (on a hidden screen) is cut once it has one, and again whenever its width changes.
const PATH_CUT = '…';
const fieldPaths = new WeakMap();
const pathFieldSizes = new ResizeObserver((entries) => entries.forEach(({ target }) => {
  if (target.isConnected) fitPath(target);
  else pathFieldSizes.unobserve(target); // a row drawn again has new fields
}));
let pathRuler = null;

function setFieldText(field, text) {
  if (field instanceof HTMLInputElement) field.value = text;
  else field.textContent = text;
}

// The width the field has for its text.
function textRoom(field) {
  const style = getComputedStyle(field);
  const px = (name) => parseFloat(style.getPropertyValue(name)) || 0;
  return field.getBoundingClientRect().width - px('border-left-width') - px('border-right-width')
    - px('padding-left') - px('padding-right');
}

// A hidden line with the field's font holding `text`: its text node, laid out as the field would lay it out.
function rulerLine(field, text) {
  if (!pathRuler) {
    pathRuler = document.createElement('span');
    pathRuler.className = 'path-ruler';
    pathRuler.setAttribute('aria-hidden', 'true');
    document.body.append(pathRuler);
  }
  const style = getComputedStyle(field);
  ['font-family', 'font-size', 'font-weight', 'font-style', 'font-stretch', 'letter-spacing', 'word-spacing']
    .forEach((name) => pathRuler.style.setProperty(name, style.getPropertyValue(name)));
  pathRuler.textContent = text;
  return pathRuler.firstChild;
}

function fitPath(field) {
  const path = fieldPaths.get(field) || '';
  setFieldText(field, path);
  const room = textRoom(field) - 1; // a pixel spare, for rounding between the hidden line and the field
  if (!path || room <= 0) return;
  const line = rulerLine(field, PATH_CUT + path);
  const range = document.createRange();
  const width = (from, to) => {
    range.setStart(line, from);
    range.setEnd(line, to);
    return range.getBoundingClientRect().width;
  };
  const start = PATH_CUT.length;
  if (width(start, line.length) > room) {
    // Keep the longest end that fits after the cut mark, never starting inside a surrogate pair.
    const left = room - width(0, start);
    let low = start + 1;
    let high = line.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (width(middle, line.length) <= left) high = middle;
      else low = middle + 1;
    }
    if (/[\uDC00-\uDFFF]/.test(line.data.charAt(low))) low += 1;
    setFieldText(field, PATH_CUT + line.data.slice(low));
  }
  pathRuler.textContent = '';
}

// Shows a path (or nothing, leaving the field's placeholder) in a one-line field.
function showPath(field, path) {
  const text = path ? String(path) : '';
  fieldPaths.set(field, text);
  if (text) field.title = text;
  else field.removeAttribute('title');
  fitPath(field);
  pathFieldSizes.observe(field);
}

// ---- Page state shared by the screens ------------------------------------------

let inst = null;
let buildRunning = false;
let build = null;
let helpFrom = 'home';

// ---- Screens ----------------------------------------------------------------------

const STEPS = ['files', 'check', 'options', 'build', 'play'];

function screens() {
  return Array.from(document.querySelectorAll('main.screen'));
}

function show(name) {
  if (buildRunning && name !== 'build') return;
  // A name that is no screen changes nothing: the page never goes blank.
  if (!screens().some((screen) => screen.dataset.screen === name)) return;
  screens().forEach((screen) => { screen.hidden = screen.dataset.screen !== name; });
  const at = STEPS.indexOf(name);
  document.getElementById('steps').hidden = at < 0;
  document.querySelectorAll('#steps li').forEach((item, i) => {
    item.classList.toggle('done', at >= 0 && i < at);
    item.classList.toggle('now', at >= 0 && i === at);
  });
  syncTimers();
}

// A screen's timed work runs only while that screen shows in a shown window:
// while the window is hidden (the game plays) the page does none.
function syncTimers() {
  const shown = document.visibilityState === 'visible' ? currentScreen() : '';
  homeShown(shown === 'home');
  cheatsShown(shown === 'cheats');
}

// The interval `timer` kept going (`work` every `ms`) or stopped (null) as `on` says.
function keepRunning(timer, on, work, ms) {
  if (on) return timer === null ? setInterval(work, ms) : timer;
  clearInterval(timer);
  return null;
}

function currentScreen() {
  const shown = screens().find((screen) => !screen.hidden);
  return shown ? shown.dataset.screen : 'home';
}

function headerButtonState(button, name) {
  button.title = buildRunning ? name + ' opens when the build ends' : name;
}

function setBuildRunning(on) {
  buildRunning = !!on;
  const help = document.getElementById('btn-help');
  help.disabled = buildRunning;
  headerButtonState(help, 'Help');
  syncSettingsButton();
}

function syncSettingsButton() {
  const gear = document.getElementById('btn-settings');
  gear.disabled = buildRunning;
  headerButtonState(gear, 'Settings');
}

document.addEventListener('click', (event) => {
  const target = event.target instanceof Element ? event.target : null;
  const go = target && target.closest('[data-go]');
  if (go && !go.disabled) show(go.dataset.go);
  const locate = target && target.closest('[data-locate]');
  if (locate && !locate.disabled) locateGame();
});

// ---- Popups -------------------------------------------------------------------------

// A popup opens modal with the focus on `control`, else on its first control; the popup
// itself is no Tab stop (its markup gives it tabindex -1).
function openPopup(dialog, control) {
  if (!dialog.open) dialog.showModal();
  const first = control || controlsIn(dialog)[0];
  if (first) first.focus();
}

function closePopup(dialog) {
  if (dialog.open) dialog.close();
}

// Buttons marked data-close close their popup and do nothing else.
document.querySelectorAll('dialog [data-close]').forEach((button) => {
  button.addEventListener('click', () => closePopup(button.closest('dialog')));
});

// The message popup.
function popup(title, text) {
  const dialog = document.getElementById('soon');
  document.getElementById('soon-title').textContent = title;
  document.getElementById('soon-text').textContent = text;
  openPopup(dialog, document.getElementById('soon-ok'));
}

document.getElementById('soon-ok').addEventListener('click', () => closePopup(document.getElementById('soon')));

// ---- Title strip and header ------------------------------------------------------------

document.getElementById('win-min').addEventListener('click', () => windowCall('minimise'));
document.getElementById('win-close').addEventListener('click', () => windowCall('close'));
document.getElementById('btn-github').addEventListener('click', () => {
  invoke('open_project_page').catch((error) => popup('Could not open the page', errorText(error)));
});

document.getElementById('btn-help').addEventListener('click', () => showHelp());

document.getElementById('btn-settings').addEventListener('click', () => showSettings());

// ---- Status bar -----------------------------------------------------------------------

function showLauncherVersion() {
  invoke('launcher_version')
    .then((version) => { document.getElementById('launcher-version').textContent = 'Launcher ' + version; })
    .catch(() => {});
}

// ---- Locating a built game ---------------------------------------------------------------

function locateGame() {
  return invoke('locate_installed_game').then((state) => {
    inst = state;
    syncSettingsButton();
    openReady();
  }, (error) => {
    const text = errorText(error);
    if (!text.includes('No folder chosen')) popup('No game found there', text);
  });
}

// ---- Home ----------------------------------------------------------------------------------

const SLIDE_MS = 6000;
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
const slides = {
  at: 0,
  timer: null,
  hovered: false,
  pictures: Array.from(document.querySelectorAll('#art .art-img')),
  dots: Array.from(document.querySelectorAll('#art-dots .art-dot')),
};

function showSlide(i) {
  const count = slides.pictures.length;
  slides.at = ((i % count) + count) % count;
  slides.pictures.forEach((picture, n) => picture.classList.toggle('on', n === slides.at));
  slides.dots.forEach((dot, n) => dot.setAttribute('aria-pressed', n === slides.at ? 'true' : 'false'));
  document.getElementById('art-caption').textContent = slides.dots[slides.at].getAttribute('aria-label');
}

function slideTick() {
  if (slides.hovered || reducedMotion.matches || currentScreen() !== 'home') return;
  showSlide(slides.at + 1);
}

function restartSlideTimer() {
  clearInterval(slides.timer);
  slides.timer = setInterval(slideTick, SLIDE_MS);
}

function homeShown(on) {
  slides.timer = keepRunning(slides.timer, on, slideTick, SLIDE_MS);
}

function startSlideshow() {
  const art = document.getElementById('art');
  art.addEventListener('mouseenter', () => { slides.hovered = true; });
  art.addEventListener('mouseleave', () => { slides.hovered = false; });
  slides.dots.forEach((dot, n) => dot.addEventListener('click', () => {
    showSlide(n);
    if (slides.timer !== null) restartSlideTimer();
  }));
  // Without any picture the art panel shows its pattern.
  let failed = 0;
  slides.pictures.forEach((picture) => picture.addEventListener('error', () => {
    picture.hidden = true;
    if (++failed === slides.pictures.length) art.classList.add('no-pictures');
  }));
  showSlide(0);
  syncTimers();
}

// ---- Setup state (the setup screens fill these in) --------------------------------------------

let mode = 'files';
const chosen = { files: {}, folders: {} };
const options = {
  fsr: true, dlss: false, freeUp: false, desktop: true, startMenu: false, install: '', saves: 'install',
};
let rebuildFlow = false;
let optionsFromPlay = false;
let foundFiles = false;
let useFound = true;
let freshFiles = false;
let foundFrom = null;
let rtx = false;
let bundled = false;
let optionsLoaded = false;
let homeFolder = '';

function defaultInstallFolder() {
  if (!LINUX) return 'C:\\Games\\ORVEX Recomp';
  return homeFolder ? homeFolder.replace(/\/+$/, '') + '/Games/ORVEX Recomp' : '';
}

function askHomeFolder() {
  return homeDir().then((path) => {
    homeFolder = typeof path === 'string' ? path : '';
    if (!options.install) {
      options.install = defaultInstallFolder();
      renderSummary();
    }
  });
}

// ---- Game files -----------------------------------------------------------------------------------

const FIELDS = {
  files: [
    { id: 'base', label: 'Base game', note: 'NSP or XCI, any version', folder: false,
      filter: { name: 'NSP or XCI', extensions: ['nsp', 'xci'] }, required: true },
    { id: 'update', label: 'Update 2.2.0', note: 'NSP · not needed if your XCI has it', folder: false,
      filter: { name: 'NSP', extensions: ['nsp'] }, required: false },
    { id: 'keys', label: 'Keys folder', note: 'Holds prod.keys', folder: true, required: true },
    { id: 'dlc', label: 'DLC folder', note: 'Optional', folder: true, required: false },
  ],
  folders: [
    { id: 'exefs', label: 'ExeFS folder', note: 'Has main and sdk', folder: true, required: true },
    { id: 'romfs', label: 'RomFS folder', note: 'Update applied', folder: true, required: true },
    { id: 'dlc', label: 'DLC folder', note: 'Optional', folder: true, required: false },
    { id: 'keys', label: 'Keys folder', note: 'Optional · for the Quorlin Upgrade Pack', folder: true, required: false },
  ],
};
const MODE_NOTES = {
  files: 'An NSP also needs title.keys in the keys folder.',
  folders: 'These folders are copied, not changed.',
};
// A picture of the page's own, written as SVG text here, made into an element
// without going through HTML.
function svgFrom(markup) {
  const picture = new DOMParser().parseFromString(markup, 'image/svg+xml');
  return document.importNode(picture.documentElement, true);
}

const ARROW_SVG = '<svg xmlns="http://www.w3.org/2000/svg" class="arrow" viewBox="0 0 16 16" aria-hidden="true"><path d="M3 8h9M8.5 4l4 4-4 4"/></svg>';

function usingFound() {
  return rebuildFlow && foundFiles && useFound;
}

function missingFields() {
  if (usingFound()) return [];
  return FIELDS[mode].filter((field) => field.required && !chosen[mode][field.id]);
}

// A primary button drawn ready (with its arrow) or as a dashed slot with a badge.
// It is drawn again only when that changes: a press begun on the button's text
// or arrow counts only if those are still there when the button is released,
// and answers arriving meanwhile redraw the screens around it.
function setNextButton(button, text, badge, label) {
  const look = JSON.stringify([text, badge, label || null]);
  if (button.dataset.look === look) return;
  button.dataset.look = look;
  button.replaceChildren(document.createTextNode(text));
  button.classList.toggle('not-ready', badge !== null);
  if (badge !== null) {
    const tag = document.createElement('span');
    tag.className = 'badge';
    tag.textContent = badge;
    button.append(tag);
    button.setAttribute('aria-label', label || text + ' (' + badge + ')');
  } else {
    button.append(svgFrom(ARROW_SVG));
    button.removeAttribute('aria-label');
  }
}

function modeCard(value, title, selected) {
  const card = document.createElement('button');
  card.type = 'button';
  card.className = 'mode-card';
  card.setAttribute('role', 'radio');
  card.setAttribute('aria-checked', selected ? 'true' : 'false');
  card.dataset.mode = value;
  card.dataset.focus = 'mode-' + value;
  card.textContent = title;
  return card;
}

function renderModes() {
  const group = document.getElementById('files-modes');
  const cards = [];
  if (rebuildFlow && foundFiles) cards.push(modeCard('found', "Last build's files", usingFound()));
  cards.push(modeCard('files', 'NSP or XCI', !usingFound() && mode === 'files'));
  cards.push(modeCard('folders', 'Extracted folders', !usingFound() && mode === 'folders'));
  group.replaceChildren(...cards);
}

function fieldRow(field, marked) {
  const row = document.createElement('div');
  row.className = 'field';
  row.dataset.field = field.id;
  row.classList.toggle('missing', marked);
  const text = document.createElement('div');
  text.className = 'field-text';
  const label = document.createElement('b');
  label.textContent = field.label;
  const note = document.createElement('small');
  note.textContent = field.note;
  text.append(label, note);
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'mono';
  input.readOnly = true;
  input.placeholder = field.required ? 'Not chosen' : 'None';
  input.setAttribute('aria-label', field.label);
  showPath(input, chosen[mode][field.id]);
  const browse = document.createElement('button');
  browse.type = 'button';
  browse.className = 'btn';
  browse.textContent = 'Browse';
  browse.dataset.focus = 'browse-' + field.id;
  browse.addEventListener('click', () => browseField(field));
  row.append(text, input, browse);
  return row;
}

function renderFound() {
  document.getElementById('files-found').hidden = !usingFound();
  document.getElementById('files-fields').hidden = usingFound();
}

function renderFields(marked) {
  keepingFocus(() => {
    renderModes();
    const markedIds = new Set((marked || []).map((field) => field.id));
    document.getElementById('files-fields').replaceChildren(
      ...FIELDS[mode].map((field) => fieldRow(field, markedIds.has(field.id))));
  });
  renderFound();
  updateCheck();
}

// The "Check my files" button and the foot note.
function updateCheck() {
  const missing = missingFields();
  const button = document.getElementById('files-next');
  const note = document.getElementById('files-note');
  if (missing.length) {
    const left = missing.length + ' left';
    setNextButton(button, 'Check my files', left, 'Check my files (' + left + ')');
    note.textContent = 'Choose the ' + missing.map((field) => field.label.toLowerCase()).join(' and the ') + '.';
  } else {
    setNextButton(button, 'Check my files', null);
    note.textContent = usingFound() ? '' : MODE_NOTES[mode];
  }
}

function browseField(field) {
  const request = { title: field.label, directory: field.folder };
  if (field.filter) request.filters = [field.filter];
  const forMode = mode;
  return chooseFile(request).then((path) => {
    if (path === null) return;
    chosen[forMode][field.id] = path;
    renderFields();
  });
}

document.getElementById('files-modes').addEventListener('click', (event) => {
  const card = event.target instanceof Element ? event.target.closest('[data-mode]') : null;
  if (!card) return;
  if (card.dataset.mode === 'found') useFound = true;
  else {
    useFound = false;
    mode = card.dataset.mode;
  }
  renderFields();
});

// ---- Check ------------------------------------------------------------------------------------------

const CHECK_WAITING = {
  files: ['Base game', 'Update', 'Keys', 'DLC', 'Version'],
  folders: ['ExeFS', 'RomFS', 'DLC', 'Version'],
};
const MARKS = {
  ok: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" aria-hidden="true"><path d="M3.5 8.5l3 3 6-7"/></svg>',
  warn: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" aria-hidden="true"><path d="M8 3.5v5.5"/><circle class="dot" cx="8" cy="12" r=".9"/></svg>',
  bad: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" aria-hidden="true"><path d="M4.5 4.5l7 7M11.5 4.5l-7 7"/></svg>',
};
let checkAsked = 0;
let checkBlocking = 1;

function checkRow(row) {
  const item = document.createElement('li');
  item.className = 'check-row';
  item.dataset.state = row.state;
  const mark = document.createElement('span');
  mark.className = 'mark';
  if (row.state === 'wait') mark.classList.add('spinner');
  else mark.append(svgFrom(Object.hasOwn(MARKS, row.state) ? MARKS[row.state] : MARKS.bad));
  const label = document.createElement('b');
  label.textContent = row.label;
  const detail = document.createElement('span');
  detail.className = 'detail';
  detail.textContent = row.detail;
  item.append(mark, label, detail);
  return item;
}

function drawCheck(rows) {
  document.getElementById('check-rows').replaceChildren(...rows.map(checkRow));
}

function checkWaiting() {
  drawCheck(CHECK_WAITING[mode].map((label) => ({ label, state: 'wait', detail: 'Checking…' })));
  document.getElementById('check-title').textContent = 'Checking your files…';
  document.getElementById('check-lead').textContent = 'A few seconds. Nothing is changed.';
  document.getElementById('check-note').textContent = '';
  checkBlocking = 1;
  setNextButton(document.getElementById('check-next'), 'Continue', '1 to fix');
}

// A reply without rows means the check could not run: that blocks too.
function checkRowsOf(reply) {
  const rows = Array.isArray(reply) ? reply.filter((row) => row && typeof row === 'object') : [];
  if (rows.length) {
    return rows.map((row) => ({ label: String(row.label), state: String(row.state), detail: String(row.detail) }));
  }
  return [{ label: 'Check', state: 'bad', detail: 'The check could not run. Check your files and try again.' }];
}

function checkDone(rows) {
  drawCheck(rows);
  checkBlocking = rows.filter((row) => row.state !== 'ok' && row.state !== 'warn').length;
  const button = document.getElementById('check-next');
  if (checkBlocking) {
    document.getElementById('check-title').textContent = 'Something needs fixing';
    document.getElementById('check-lead').textContent = 'Go back and fix the rows marked with a cross.';
    document.getElementById('check-note').textContent = '';
    setNextButton(button, 'Continue', checkBlocking + ' to fix');
  } else {
    document.getElementById('check-title').textContent = 'All set';
    document.getElementById('check-lead').textContent = 'Your files are ready to build.';
    document.getElementById('check-note').textContent = 'Takes about 10–15 minutes.';
    setNextButton(button, 'Continue', null);
  }
}

// Only the latest check may draw: an earlier, slower reply is dropped.
function runCheck() {
  show('check');
  checkWaiting();
  const asked = ++checkAsked;
  if (usingFound()) {
    checkDone([
      { label: 'Game files', state: 'ok', detail: 'From your last build, the exact size of 2.2.0' },
      { label: 'Version', state: 'ok', detail: "Checked exactly while building (the game code's hash)" },
    ]);
    return Promise.resolve();
  }
  return invoke('check_game', { req: { mode, paths: Object.assign({}, chosen[mode]) } })
    .then(checkRowsOf, (error) => [{ label: 'Check', state: 'bad', detail: errorText(error) }])
    .then((rows) => { if (asked === checkAsked) checkDone(rows); });
}

// ---- Options ------------------------------------------------------------------------------------------

const INSTALL_NAME = 'ORVEX Recomp';
let spaceFree = null;
let spaceAsked = 0;
let gpuLine = 'Looking for your graphics card…';

function fsrMiB() { return LINUX ? 200 : 240; }
function dlssMiB() { return LINUX ? 60 : 325; }

function switchRows() {
  const dlssNote = !rtx ? 'Needs an NVIDIA RTX graphics card'
    : LINUX ? 'Upscaling · about 60 MB' : 'Upscaling, frame generation, Reflex · about 325 MB';
  return [
    { key: 'fsr', title: 'AMD FSR', note: 'Upscaling and frame generation, any graphics card · about ' + fsrMiB() + ' MB' },
    { key: 'dlss', title: 'NVIDIA DLSS', note: dlssNote, off: !rtx },
    { key: 'freeUp', title: 'Free up space after building',
      note: 'Deletes the tools and build files (' + (bundled ? '2 GB' : '1.3 GB') + '). Updates then download them and rebuild' },
    { key: 'desktop', title: 'Desktop shortcut', note: 'Opens the launcher' },
    { key: 'startMenu', title: LINUX ? 'App menu entry' : 'Start menu entry', note: 'Opens the launcher' },
  ];
}

function switchRow(row) {
  const line = document.createElement('div');
  line.className = 'row switch-row';
  line.dataset.key = row.key;
  const text = document.createElement('div');
  const title = document.createElement('span');
  title.className = 'row-title';
  const note = document.createElement('p');
  note.className = 'note';
  text.append(title, note);
  const toggle = document.createElement('button');
  toggle.type = 'button';
  toggle.className = 'switch';
  toggle.setAttribute('role', 'switch');
  toggle.dataset.key = row.key;
  toggle.addEventListener('click', () => {
    options[row.key] = !options[row.key];
    renderSwitches();
    renderSummary();
  });
  line.append(text, toggle);
  drawSwitchRow(line, row);
  return line;
}

function drawSwitchRow(line, row) {
  line.classList.toggle('greyed', !!row.off);
  line.querySelector('.row-title').textContent = row.title;
  line.querySelector('.note').textContent = row.note;
  const toggle = line.querySelector('.switch');
  toggle.setAttribute('aria-label', row.title);
  toggle.setAttribute('aria-checked', !row.off && options[row.key] ? 'true' : 'false');
  toggle.disabled = !!row.off;
}

// The rows are drawn again in place: a press begun on a switch still lands when an
// answer (the graphics card) redraws them before the release.
function renderSwitches() {
  const box = document.getElementById('options-switches');
  const rows = switchRows();
  const lines = Array.from(box.children);
  if (lines.length !== rows.length || rows.some((row, i) => lines[i].dataset.key !== row.key)) {
    box.replaceChildren(...rows.map(switchRow));
  } else {
    rows.forEach((row, i) => drawSwitchRow(lines[i], row));
  }
}

function downloadMiB() {
  return (bundled && !LINUX ? 182 : 0) + (options.fsr ? fsrMiB() : 0) + (options.dlss && rtx ? dlssMiB() : 0);
}

function diskNeeded() {
  const inOwnFolder = usingFound() && inst && folderKey(inst.install) === folderKey(options.install);
  return (inOwnFolder ? 0 : 8.5 * GIB) + 2.4 * GIB + (bundled && !LINUX ? 737 * MIB : 0) + downloadMiB() * MIB;
}

function spaceShort() {
  return spaceFree !== null && spaceFree.free < diskNeeded();
}

// The summary, the free-space line and the build button follow the same sizes.
function renderSummary() {
  const download = downloadMiB();
  document.getElementById('sum-download').textContent = download ? 'About ' + download + ' MB' : 'Nothing';
  document.getElementById('sum-disk').textContent = 'About ' + gb(diskNeeded());
  showPath(document.getElementById('options-install'), options.install);
  const line = document.getElementById('options-space');
  line.classList.toggle('short', spaceShort());
  line.textContent = spaceFree === null ? 'Checking free space…'
    : gb(spaceFree.free) + ' free on ' + spaceFree.drive + (spaceShort() ? ' · not enough' : '');
  const button = document.getElementById('options-next');
  const note = document.getElementById('options-note');
  if (!options.install) {
    setNextButton(button, 'Build my game', 'no folder');
    note.textContent = 'Choose a folder to install to.';
  } else if (spaceShort()) {
    setNextButton(button, 'Build my game', 'not enough space');
    note.textContent = 'Choose a folder on a drive with more space.';
  } else {
    setNextButton(button, 'Build my game', null);
    note.textContent = '';
  }
}

function refreshSpace() {
  const asked = ++spaceAsked;
  spaceFree = null;
  renderSummary();
  if (!options.install) return Promise.resolve();
  return quietly('disk_space', { path: options.install }, null).then((reply) => {
    if (asked !== spaceAsked) return;
    spaceFree = reply && typeof reply.free === 'number' ? { free: reply.free, drive: String(reply.drive) } : null;
    renderSummary();
  });
}

function renderOsLine() {
  const line = document.getElementById('options-os');
  const name = document.createElement('b');
  name.textContent = LINUX ? 'Linux' : 'Windows';
  line.replaceChildren('System: ', name, ' · ' + (osOverride() ? 'set by you' : 'detected'));
  const button = document.getElementById('options-os-btn');
  if (osOverride()) {
    button.textContent = 'Use detected';
    button.title = 'Back to ' + (DETECTED_LINUX ? 'Linux' : 'Windows') + ', the detected system';
  } else {
    button.textContent = 'Override';
    button.title = 'Use ' + (LINUX ? 'Windows' : 'Linux') + ' folder names instead';
  }
}

function renderSaves() {
  document.querySelectorAll('[data-saves]').forEach((radio) => {
    radio.setAttribute('aria-checked', radio.dataset.saves === options.saves ? 'true' : 'false');
  });
}

function gpuAnswer(names) {
  const list = Array.isArray(names) ? names.map(String) : [];
  const nvidia = list.find((name) => /nvidia/i.test(name));
  rtx = !!nvidia && /rtx/i.test(nvidia);
  const shown = nvidia || list[0];
  gpuLine = shown ? 'Your graphics card: ' + shown : 'No graphics card found';
  document.getElementById('options-gpu').textContent = gpuLine;
  const stateDlss = rebuildFlow && inst && typeof inst.dlss === 'boolean';
  options.dlss = stateDlss ? inst.dlss && rtx : rtx;
}

// Every load redraws and asks for free space; the first also asks for the graphics card.
function loadOptions() {
  renderOsLine();
  renderSaves();
  renderSwitches();
  const space = refreshSpace();
  if (optionsLoaded) return space;
  optionsLoaded = true;
  const card = quietly('gpu_names', undefined, []).then((names) => {
    gpuAnswer(names);
    renderSwitches();
    renderSummary();
  });
  return Promise.all([space, card]);
}

function sep() { return LINUX ? '/' : '\\'; }

// Folders compared as the system compares them, trailing separators ignored.
function folderKey(path) {
  let key = String(path || '').replace(/[\\/]+$/, '');
  if (!LINUX) key = key.replace(/\//g, '\\').toLowerCase();
  return key;
}

function toggleOs() {
  const wasDefault = !options.install || options.install === defaultInstallFolder();
  if (osOverride()) storeRemove(OS_OVERRIDE_KEY);
  else storeSet(OS_OVERRIDE_KEY, DETECTED_LINUX ? 'windows' : 'linux');
  applyOs();
  if (wasDefault) options.install = defaultInstallFolder();
  else {
    const named = /^(.*?)[\\/]+(orvex recomp)$/i.exec(options.install);
    if (named) options.install = named[1] + sep() + named[2];
  }
  renderOsLine();
  renderSwitches();
  return refreshSpace();
}

function confirmNewFolder(folder) {
  const old = inst.install;
  return quietly('uninstall_info', { install: old, saves: inst.saves }, null).then((info) => {
    const size = (key) => (info && typeof info[key] === 'number' ? info[key] : 0);
    const inFolder = inst.saves === 'install';
    const total = size('game') + (inFolder ? size('saves') : 0) + size('shots') + size('mods');
    document.getElementById('newfolder-text').replaceChildren('The game is built again in ', pathText(folder),
      '. The old copy stays in ', pathText(old), ' and keeps taking up ' + gb(total)
      + ': delete that folder yourself when the new one works.');
    document.getElementById('newfolder-more').textContent = inFolder
      ? 'Your saves, settings, screenshots and mods are in the old folder and the new copy starts without them. Copy them across before you delete it.'
      : 'Your screenshots and mods are in the old folder. Copy them across before you delete it. Your saves are safe in ' + SAVES_PLACE + '.';
    return answerPopup(document.getElementById('newfolder-dlg'), 'newfolder-yes');
  });
}

// A yes/no popup: true only when the yes button closes it.
function answerPopup(dialog, yesId) {
  return new Promise((resolve) => {
    const yes = document.getElementById(yesId);
    let answer = false;
    const onYes = () => { answer = true; closePopup(dialog); };
    yes.addEventListener('click', onYes, { once: true });
    dialog.addEventListener('close', () => {
      yes.removeEventListener('click', onYes);
      resolve(answer);
    }, { once: true });
    openPopup(dialog);
  });
}

function changeFolder() {
  return chooseFile({ title: 'Install to', directory: true }).then((picked) => {
    if (picked === null) return null;
    const folder = /orvex recomp$/i.test(picked) ? picked : picked.replace(/[\\/]+$/, '') + sep() + INSTALL_NAME;
    const existing = (rebuildFlow || optionsFromPlay) && inst && inst.install ? inst.install : null;
    if (!existing || folderKey(folder) === folderKey(existing)) {
      options.install = existing && folderKey(folder) === folderKey(existing) ? existing : folder;
      return refreshSpace();
    }
    if ((folderKey(folder) + sep()).startsWith(folderKey(existing) + sep())) {
      popup('Choose another folder', 'That is inside your game folder. Deleting the old copy would delete the new one too.');
      return null;
    }
    return confirmNewFolder(folder).then((yes) => {
      if (!yes) return null;
      options.install = folder;
      return refreshSpace();
    });
  });
}

document.getElementById('options-change').addEventListener('click', () => changeFolder());
document.getElementById('options-os-btn').addEventListener('click', () => toggleOs());
document.querySelectorAll('[data-saves]').forEach((radio) => radio.addEventListener('click', () => {
  options.saves = radio.dataset.saves;
  renderSaves();
}));

// The test text: a mode, then key=path parts; `install` names the install folder.
function applyTestPaths(text) {
  const parts = String(text || '').split(';');
  if (parts[0] === 'files' || parts[0] === 'folders') mode = parts[0];
  parts.slice(1).forEach((part) => {
    const at = part.indexOf('=');
    if (at <= 0) return;
    const key = part.slice(0, at);
    const value = part.slice(at + 1);
    if (key === 'install') options.install = value;
    else chosen[mode][key] = value;
  });
  renderFields();
}

// Example paths of a filled-in form, for screenshots: nothing is read.
function fillExampleFiles() {
  mode = 'files';
  Object.assign(chosen.files, {
    base: '/home/player/Dumps/Orvexia 4 [0100C7D00E6A0000][v0].nsp',
    update: '/home/player/Dumps/Orvexia 4 [0100C7D00E6A0800][v2.2.0].nsp',
    keys: '/home/player/.switch',
  });
  renderFields();
}

// ---- Build ------------------------------------------------------------------------------------------

const FILE_ROWS = 4;
const DONE_MS = 600;
const RUNNING_KEPT = 256; // files compiling at once that the panel keeps; the launcher keeps as many
const LOG_MAX = 60000;
const LOG_KEEP = 40000;
const TITLES = { first: 'Building your game', rebuild: 'Rebuilding your game', update: 'Updating your game' };
const STEP_MARKS = {
  done: MARKS.ok,
  failed: MARKS.bad,
};
let compiling = null;
let logShown = false;

function buildPlan() {
  const from = foundFrom;
  const data = (name) => from.replace(/[\\/]+$/, '') + sep() + 'data' + sep() + name;
  return {
    mode: from ? 'folders' : mode,
    paths: from ? { exefs: data('exefs'), romfs: data('romfs'), dlc: data('dlc') } : Object.assign({}, chosen[mode]),
    install: options.install,
    fsr: options.fsr,
    dlss: options.dlss && rtx,
    saves: options.saves,
    fresh: freshFiles,
  };
}

function el(id) {
  return document.getElementById(id);
}

// Steps list and bar.
function renderSteps() {
  const items = build ? build.steps.map((step) => {
    const item = document.createElement('li');
    item.dataset.state = step.state || '';
    const mark = document.createElement('span');
    mark.className = 'mark';
    if (step.state === 'start') mark.classList.add('spinner');
    else if (Object.hasOwn(STEP_MARKS, step.state)) mark.append(svgFrom(STEP_MARKS[step.state]));
    const label = document.createElement('span');
    label.textContent = step.label;
    item.append(mark, label);
    return item;
  }) : [];
  el('build-steps').replaceChildren(...items);
  renderBar();
}

function buildTotals() {
  const steps = build ? build.steps : [];
  const total = steps.reduce((sum, step) => sum + step.weight, 0);
  const done = steps.reduce((sum, step) => sum + step.weight * step.frac, 0);
  return { total, done };
}

function buildPercent() {
  const { total, done } = buildTotals();
  return total > 0 ? Math.min(100, Math.floor((100 * done) / total)) : 0;
}

function timeLeftText() {
  if (!build || !buildRunning || !build.steps.some((step) => step.state)) return '';
  const { total, done } = buildTotals();
  if (done >= total) return '';
  const now = Date.now();
  let seconds = 0;
  build.steps.forEach((step) => {
    if (step.state === 'done' || step.frac >= 1) return;
    const m = step.mark;
    if (step.state === 'start' && m && step.frac - m.f > 0.05 * (m.end - m.f)) {
      const rate = (step.frac - m.f) / Math.max((now - m.t) / 1000, 0.001);
      seconds += (m.end - step.frac) / rate + step.weight * (1 - m.end);
    } else {
      seconds += step.weight * (1 - step.frac);
    }
  });
  if (seconds < 45) return 'Almost done';
  const minutes = Math.round(seconds / 60);
  return minutes <= 1 ? 'About a minute left' : 'About ' + minutes + ' minutes left';
}

function renderBar() {
  const pct = buildPercent();
  el('build-pct').textContent = pct + '%';
  el('build-bar-fill').style.width = pct + '%';
  el('build-bar').setAttribute('aria-valuenow', String(pct));
  el('build-left').textContent = timeLeftText();
}

// The part a progress event belongs to: "step:what" first, then the step alone.
function findPart(step, what) {
  for (const key of [step + ':' + what, step]) {
    const owner = build.steps.find((s) => s.parts && Object.prototype.hasOwnProperty.call(s.parts, key));
    if (owner) {
      const part = owner.parts[key] || [];
      return { step: owner, key, from: Number(part[0]) || 0, to: Number(part[1]) || 0,
        text: part[2] ? String(part[2]) : owner.label, unit: part[3] ? String(part[3]) : '' };
    }
  }
  return null;
}

function count(n) {
  return Number(n).toLocaleString();
}

function downloadName(what) {
  if (/^sdl/i.test(what)) return 'SDL';
  if (what.includes('FidelityFX')) return 'AMD FSR';
  if (/streamline/i.test(what)) return 'NVIDIA Streamline';
  return 'NVIDIA DLSS';
}

function progressLine(event, part) {
  const what = String(event.what);
  if (event.step === 'download') {
    return 'Downloading ' + downloadName(what) + ' · ' + gb(event.done) + ' of ' + gb(event.total);
  }
  const pair = /^(\d+)\/(\d+)$/.exec(what);
  if (part.unit === 'bytes+files' && pair) return part.text + ' · ' + count(pair[1]) + ' of ' + count(pair[2]) + ' files';
  if (event.total <= 1) return part.text;
  if (part.unit.startsWith('bytes')) return part.text + ' · ' + gb(event.done) + ' of ' + gb(event.total);
  return part.text + ' · ' + count(event.done) + ' of ' + count(event.total);
}

function onBuildSteps(list) {
  if (!build || !buildRunning || !Array.isArray(list)) return;
  build.steps = list.filter((s) => s && typeof s === 'object').map((s) => ({
    id: String(s.id), label: String(s.label), weight: Number(s.seconds) || 0,
    parts: s.parts && typeof s.parts === 'object' ? s.parts : {}, state: '', frac: 0, mark: null,
  }));
  renderSteps();
}

function onBuildStep(event) {
  if (!build || !buildRunning || !event) return;
  const step = build.steps.find((s) => s.id === event.id);
  if (!step) return;
  step.state = String(event.state);
  if (step.state === 'done') step.frac = 1;
  if (step.id === 'compile' && step.state !== 'start') stopFilePanel();
  renderSteps();
}

function onBuildProgress(event) {
  if (!build || !buildRunning || !event) return;
  const part = findPart(String(event.step), String(event.what));
  if (!part) return;
  const step = part.step;
  if (!step.mark || step.mark.key !== part.key) {
    step.mark = { key: part.key, t: Date.now(), f: Math.max(step.frac, part.from), end: part.to };
  }
  const share = event.total ? event.done / event.total : 0;
  step.frac = Math.max(step.frac, part.from + (part.to - part.from) * share);
  el('build-now').textContent = progressLine(event, part);
  renderBar();
}

// The file panel.
function stopFilePanel() {
  if (compiling) clearInterval(compiling.timer);
  compiling = null;
  el('files-panel').hidden = true;
}

function clock(ms) {
  const s = Math.floor(ms / 1000);
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

function fileRow(slot, now) {
  const row = document.createElement('li');
  if (!slot) {
    row.className = 'file-row empty';
    return row;
  }
  const spent = (slot.finished || now) - slot.began;
  const slow = !slot.finished && slot.seconds > 0 && spent > slot.seconds * 1000;
  row.className = 'file-row' + (slot.finished ? ' done' : slow ? ' slow' : '');
  const pct = slot.finished ? 100 : slot.seconds > 0 ? Math.min(99, Math.floor((100 * spent) / (slot.seconds * 1000))) : 0;
  row.title = slot.finished ? slot.name + ': done in ' + clock(spent)
    : slow ? slot.name + ': taking longer than usual' : slot.name + ': usually about ' + clock(slot.seconds * 1000);
  const name = document.createElement('span');
  name.className = 'file-name mono';
  name.textContent = slot.name;
  const bar = document.createElement('span');
  bar.className = 'file-bar';
  const fill = document.createElement('i');
  fill.style.width = pct + '%';
  bar.append(fill);
  const time = document.createElement('span');
  time.className = 'file-time';
  time.textContent = clock(spent);
  const share = document.createElement('span');
  share.className = 'file-pct';
  share.textContent = pct + '%';
  if (slot.finished) share.append(svgFrom(MARKS.ok));
  row.append(name, bar, time, share);
  return row;
}

function redrawFiles() {
  if (!compiling) return;
  const now = Date.now();
  const c = compiling;
  c.slots = c.slots.map((slot) => (slot && slot.finished && now - slot.finished > DONE_MS ? null : slot));
  const shown = new Set(c.slots.filter(Boolean).map((slot) => slot.key));
  const waiting = Array.from(c.running).filter(([key]) => !shown.has(key))
    .sort((a, b) => a[1].began - b[1].began);
  c.slots = c.slots.map((slot) => {
    if (slot || !waiting.length) return slot;
    const [key, file] = waiting.shift();
    return Object.assign({ key }, file);
  });
  el('files-rows').replaceChildren(...c.slots.map((slot) => fileRow(slot, now)));
  const running = c.running.size;
  el('files-at-once').textContent = running + ' at once';
  el('files-count').textContent = count(c.done) + ' of ' + count(c.total) + ' files';
  const more = running - c.slots.filter((slot) => slot && !slot.finished).length;
  const foot = [];
  if (more > 0) foot.push('+ ' + more + ' more compiling');
  if (c.wait) foot.push(c.wait + ' waiting for free memory');
  el('files-foot').textContent = foot.join(' · ');
}

function onBuildFile(event) {
  if (!buildRunning || !event) return;
  const key = String(event.key);
  if (event.kind === 'count') {
    stopFilePanel();
    compiling = { running: new Map(), slots: new Array(FILE_ROWS).fill(null), total: Number(event.n) || 0, done: 0,
      wait: 0, timer: setInterval(redrawFiles, 250) };
    el('files-panel').hidden = false;
  }
  if (!compiling) return;
  const unseen = Number(event.n) || 0;
  if (event.kind === 'start') {
    compiling.running.set(key, { name: String(event.name), seconds: Number(event.seconds) || 0, began: Date.now() });
    // As many as the launcher keeps track of: the oldest goes first.
    if (compiling.running.size > RUNNING_KEPT) compiling.running.delete(compiling.running.keys().next().value);
  } else if (event.kind === 'done' && unseen > 0) {
    // Files that started and finished between two deliveries, counted together.
    compiling.done += unseen;
  } else if (event.kind === 'done') {
    compiling.running.delete(key);
    compiling.done += 1;
    const slot = compiling.slots.find((s) => s && s.key === key && !s.finished);
    if (slot) slot.finished = Date.now();
  } else if (event.kind === 'wait') {
    compiling.wait = Number(event.n) || 0;
  }
  if (!applyingDelivery) redrawFiles();
}

// The log keeps its newest part and always shows its end.
function addLogLines(lines) {
  const log = el('build-log');
  let text = log.textContent + lines.map((line) => String(line) + '\n').join('');
  if (text.length > LOG_MAX) text = text.slice(text.length - LOG_KEEP);
  log.textContent = text;
  // A hidden log is scrolled to its end when it opens.
  if (!log.hidden) log.scrollTop = log.scrollHeight;
}

function addLog(line) {
  addLogLines([line]);
}

// Each event carries the lines the launcher gathered since the one before.
function onBuildLog(lines) {
  if (!buildRunning) return;
  addLogLines([].concat(lines));
}

// The build's events, one by one or gathered: a delivery from the launcher
// carries what came since the one before as [event, payload] pairs, in order.
const BUILD_EVENTS = {
  'build-steps': onBuildSteps,
  'build-step': onBuildStep,
  'build-progress': onBuildProgress,
  'build-file': onBuildFile,
  'build-log': onBuildLog,
  'build-done': (payload) => buildFinished(payload || {}),
};

// While a delivery is applied the file panel is drawn once, at its end.
let applyingDelivery = false;

function onBuildEvents(batch) {
  if (!Array.isArray(batch)) return;
  applyingDelivery = true;
  try {
    batch.forEach((entry) => {
      if (Array.isArray(entry) && Object.hasOwn(BUILD_EVENTS, entry[0])) BUILD_EVENTS[entry[0]](entry[1]);
    });
  } finally {
    applyingDelivery = false;
  }
  redrawFiles();
}

function showLog(on) {
  logShown = on;
  el('build-log').hidden = !on;
  // Lines that came while it was hidden: it opens at its end.
  if (on) el('build-log').scrollTop = el('build-log').scrollHeight;
  el('build-details').textContent = on ? 'Hide details' : 'Show details';
  el('build-card').classList.toggle('with-log', on);
  el('build-lead').hidden = on;
}

function resetBuildScreen(kind) {
  el('build-title').textContent = TITLES[kind] || TITLES.first;
  el('build-lead').textContent = kind === 'first' ? 'This happens once. You can minimise this window.'
    : 'Your saves stay as they are. You can minimise this window.';
  el('build-now').textContent = '';
  el('build-left').textContent = '';
  el('build-note').textContent = '';
  el('build-next').hidden = true;
  el('build-back').hidden = true;
  el('build-cancel').hidden = false;
  el('build-details').hidden = false;
  el('build-log').textContent = '';
  showLog(false);
  stopFilePanel();
  renderSteps();
}

// Before a first build: the newest game code, when one is offered.
function newestGameCode(install) {
  el('build-cancel').hidden = true;
  el('build-now').textContent = 'Checking for a newer game version…';
  return invoke('check_updates', { install, built: '', fresh: true }).then((reply) => {
    const game = reply && reply.game;
    if (!game) return null;
    el('build-now').textContent = 'Downloading game update ' + game.version + ' (' + gb(game.size) + ')…';
    return invoke('download_game_update', {
      install, version: game.version, url: game.url, sha256: game.sha256, notes: game.notes,
    }).then(() => addLog('game update ' + game.version + ' downloaded: this build uses it'));
  }).catch((error) => {
    addLog('no game update this time (' + errorText(error) + '): building the version this launcher carries');
  }).then(() => {
    el('build-now').textContent = '';
    el('build-cancel').hidden = false;
  });
}

function startBuild(kind) {
  if (buildRunning) return Promise.resolve();
  build = { steps: [], started: Date.now(), kind: kind || (build ? build.kind : 'first') };
  show('build');
  setBuildRunning(true);
  resetBuildScreen(build.kind);
  const mine = build;
  if (!options.install) {
    buildFinished({ ok: false, message: 'Choose a folder to install to.' });
    return Promise.resolve();
  }
  const fetched = build.kind === 'first' ? newestGameCode(options.install) : Promise.resolve();
  return fetched
    .then(() => fixSlashFolder(options.install))
    .then((folder) => {
      options.install = folder;
      if (build !== mine || !buildRunning) return null;
      return invoke('start_build', { plan: buildPlan() });
    })
    .catch((error) => { if (build === mine && buildRunning) buildFinished({ ok: false, message: errorText(error) }); });
}

function lastLine(message) {
  const lines = String(message || '').split('\n').map((line) => line.trim()).filter(Boolean);
  const line = lines.length ? lines[lines.length - 1] : 'Unknown error';
  return line.length > 140 ? line.slice(0, 137) + '…' : line;
}

function buildFinished(done) {
  // A build this page did not start ends nothing here.
  if (!buildRunning || !build) return;
  setBuildRunning(false);
  stopFilePanel();
  closePopup(el('stop'));
  el('build-cancel').hidden = true;
  const next = el('build-next');
  next.hidden = false;
  if (done && done.ok) {
    freshFiles = false;
    foundFrom = null;
    build.steps.forEach((step) => { step.state = 'done'; step.frac = 1; });
    renderSteps();
    afterBuild();
    quietly('install_info', { install: options.install }, null).then((info) => { if (info) setGameVersion(info); });
    el('build-title').textContent = 'Your game is ready';
    const minutes = Math.max(1, Math.round((Date.now() - build.started) / 60000));
    el('build-lead').textContent = 'Built in ' + minutes + ' minute' + (minutes === 1 ? '' : 's') + '.';
    el('build-lead').hidden = false;
    setNextButton(next, 'Continue', null);
    next.dataset.action = 'ready';
    return;
  }
  const message = done ? String(done.message) : '';
  const stopped = message === 'cancelled';
  // Nothing may look as if work went on: the step it ended in is marked as not
  // finished, the time left goes and the progress line tells where it stopped.
  build.steps.forEach((step) => { if (step.state === 'start') step.state = stopped ? 'stopped' : 'failed'; });
  renderSteps();
  const at = el('build-now').textContent;
  if (at) el('build-now').textContent = 'Stopped · ' + at;
  el('build-title').textContent = stopped ? 'Stopped' : 'The build stopped';
  el('build-lead').textContent = stopped ? 'Finished steps are kept.' : lastLine(message);
  setNextButton(next, 'Build again', null);
  next.dataset.action = 'again';
  el('build-back').hidden = false;
  if (!el('build-log').textContent) {
    el('build-details').hidden = true;
    showLog(false);
  } else if (!stopped) {
    showLog(true);
  }
  el('build-lead').hidden = false;
}

function setGameVersion(info) {
  const text = info && typeof info.version === 'string' ? info.version.replace(/\s*\(.*$/, '') : '';
  el('game-version').textContent = text || 'ORVEX Recomp';
}

function afterBuild() {
  const old = inst || {};
  const same = old.install === options.install;
  inst = {
    install: options.install, mode, paths: Object.assign({}, chosen[mode]), saves: options.saves,
    fsr: options.fsr, dlss: options.dlss && rtx, freeUp: options.freeUp, desktop: options.desktop,
    startMenu: options.startMenu, originalsOffered: same && old.originalsOffered === true,
    onPlay: typeof old.onPlay === 'string' ? old.onPlay : 'hide', mods: old.mods !== false,
    showLog: old.showLog === true, controlsHint: old.controlsHint !== false, cheats: old.cheats !== false,
    straightToGame: old.straightToGame === true,
    disabledMods: Array.isArray(old.disabledMods) ? old.disabledMods.slice() : [], icon: old.icon || null,
  };
  const state = inst;
  syncSettingsButton();
  return invoke('save_state', { state }).catch((error) => addLog('could not remember the install: ' + errorText(error)))
    .then(() => (state.icon ? null : quietly('load_state', undefined, null).then((saved) => {
      if (saved && saved.icon && inst === state) state.icon = saved.icon;
    })))
    .then(() => (state.desktop || state.startMenu
      ? invoke('make_shortcuts', { state }).catch((error) => addLog(errorText(error))) : null))
    .then(() => (state.freeUp
      ? invoke('free_space', { install: state.install }).catch((error) => addLog(errorText(error))) : null));
}

el('build-details').addEventListener('click', () => showLog(!logShown));
el('build-cancel').addEventListener('click', () => openPopup(el('stop')));
el('stop-yes').addEventListener('click', () => {
  closePopup(el('stop'));
  quietly('cancel_build', undefined, null);
});
el('build-next').addEventListener('click', () => {
  if (el('build-next').dataset.action === 'ready') openReady();
  else startBuild(build ? build.kind : 'first');
});
el('build-back').addEventListener('click', () => {
  if (build && build.kind === 'first') {
    show('options');
    loadOptions();
  } else {
    showSettings();
  }
});

// The folder to use, after asking about a backslash in its name.
function fixSlashFolder(install) {
  if (!shellApi || !install) return Promise.resolve(install);
  return quietly('install_slash_fix', { install }, null).then((meant) => {
    if (typeof meant !== 'string' || !meant) return install;
    el('slashfix-text').replaceChildren("Your game folder's name has a \\ in it, which breaks the build on Linux. Move it to ",
      pathText(meant), '? Nothing is deleted.');
    return answerPopup(el('slashfix-dlg'), 'slashfix-yes').then((yes) => {
      if (!yes) return install;
      return invoke('move_install_folder', { install }).then((moved) => movedTo(install, typeof moved === 'string' && moved ? moved : meant),
        (error) => {
          popup('Could not move the folder', errorText(error));
          return install;
        });
    });
  });
}

function movedTo(old, folder) {
  if (options.install === old) options.install = folder;
  if (!inst || inst.install !== old) return Promise.resolve(folder);
  return quietly('load_state', undefined, null).then((state) => {
    if (state) inst = state;
    else inst.install = folder;
    if (inst.desktop || inst.startMenu) return quietly('make_shortcuts', { state: inst }, null);
    return null;
  }).then(() => folder);
}

// ---- The setup screens' buttons --------------------------------------------------------------------

document.getElementById('files-back').addEventListener('click', () => (rebuildFlow ? showSettings() : show('home')));
document.getElementById('files-next').addEventListener('click', () => {
  const missing = missingFields();
  if (missing.length) renderFields(missing);
  else runCheck();
});
document.getElementById('check-next').addEventListener('click', () => {
  if (checkBlocking) return;
  optionsFromPlay = false;
  show('options');
  loadOptions();
});
document.getElementById('options-back').addEventListener('click', () => {
  if (!optionsFromPlay) {
    show('check');
    return;
  }
  optionsFromPlay = false;
  showSettings();
});
document.getElementById('options-next').addEventListener('click', () => {
  // No build without a folder: an empty one would build in the launcher's own folder.
  if (!options.install || spaceShort()) return;
  freshFiles = rebuildFlow && foundFiles && !useFound;
  foundFrom = usingFound() && inst && folderKey(inst.install) !== folderKey(options.install) ? inst.install : null;
  startBuild(optionsFromPlay || rebuildFlow ? 'rebuild' : 'first');
  rebuildFlow = false;
});

// ---- Ready --------------------------------------------------------------------------------------------

const NEWS = {
  version: '1.6.2',
  lines: [
    'Settings > Updates: Update game from file takes a game update zip you already have',
    'Free up space shows the space used once there is nothing left to free',
    'Settings > Cheats: Manage is a link',
  ],
};
const ICON_KEY = 'orvex_icon_';
const DAY_MS = 24 * 60 * 60 * 1000;
let modsInfo = null;
let modsFixed = false;
let modBusy = false;
let reclaimable = 0;
let crash = null;
// Each install_info request gets a number for what it draws: the whole screen, and its mods and
// add-ons (which Refresh, a mod switch and the add-on keys also redraw). A newer request replaces
// only its own part; only the newest for the install shown may draw it.
let readyAsked = 0;
let modsAsked = 0;

function assetUrl(path) {
  return shellApi && shellApi.assetUrl ? shellApi.assetUrl(path) : '';
}

// install_info for the install shown (`whole`: for the whole screen): the reply and the parts it
// may still draw; rejects when another install is shown by then.
function requestInfo(whole) {
  const screen = whole ? ++readyAsked : readyAsked;
  const mods = ++modsAsked;
  const install = inst ? inst.install : '';
  return invoke('install_info', { install }).then((info) => {
    if (!inst || inst.install !== install) throw new Error('overtaken');
    return { info, screen: whole && screen === readyAsked, mods: mods === modsAsked };
  });
}

// install_info for the mods and add-ons; rejects when a newer request for them was made meanwhile.
function askInfo() {
  return requestInfo(false).then((answer) => {
    if (!answer.mods) throw new Error('overtaken');
    return answer.info;
  });
}

function lastPlayedText(seconds, now) {
  if (!seconds) return 'Never';
  const then = new Date(seconds * 1000);
  const today = new Date(now || Date.now());
  const midnight = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const days = Math.round((midnight(today) - midnight(then)) / DAY_MS);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days > 1 && days < 7) return days + ' days ago';
  const form = { day: 'numeric', month: 'short' };
  if (then.getFullYear() !== today.getFullYear()) form.year = 'numeric';
  return then.toLocaleDateString(undefined, form);
}

function playTimeText(seconds) {
  const s = Number(seconds) || 0;
  if (s < 3600) return Math.round(s / 60) + ' min';
  return (s < 36000 ? (s / 3600).toFixed(1) : Math.round(s / 3600).toString()) + ' h';
}

function builtVersion(info) {
  const match = /ORVEX Recomp (\S+)/.exec(info && typeof info.version === 'string' ? info.version : '');
  return match ? match[1] : '';
}

function storedIcon() {
  if (inst && inst.icon) return inst.icon;
  return storeGet(ICON_KEY + (inst ? inst.install : ''));
}

function setPicture(img, path) {
  if (!path) {
    img.hidden = true;
    img.removeAttribute('src');
    return;
  }
  const url = assetUrl(path);
  if (img.getAttribute('src') !== url) {
    img.hidden = true;
    img.src = url;
  }
  img.addEventListener('load', () => { img.hidden = false; }, { once: true });
  img.addEventListener('error', () => { img.hidden = true; }, { once: true });
  if (img.complete && img.naturalWidth) img.hidden = false;
}

function iconFirst() {
  const icon = storedIcon();
  if (!icon) return Promise.resolve();
  const img = el('game-icon');
  setPicture(img, icon);
  // The band takes the icon blurred until the reply says what it shows; a picture it shows already stays.
  const band = el('band-img');
  if (!band.getAttribute('src')) {
    band.classList.add('blurred');
    setPicture(band, icon);
  }
  const decoded = img.decode ? img.decode().catch(() => {}) : Promise.resolve();
  return Promise.race([decoded, new Promise((resolve) => setTimeout(resolve, 250))]);
}

function drawBand(info, icon) {
  const band = el('band-img');
  const shot = info.shots && info.shots.length ? info.shots[0] : null;
  band.classList.toggle('blurred', !shot);
  setPicture(band, shot || icon);
}

function shotTile(path) {
  const tile = document.createElement('button');
  tile.type = 'button';
  tile.className = 'shot';
  tile.title = 'Open';
  const img = document.createElement('img');
  img.loading = 'lazy';
  img.alt = '';
  img.src = assetUrl(path);
  tile.append(img);
  tile.addEventListener('click', () => {
    invoke('open_shot', { install: inst.install, path }).catch((error) => popup('Could not open the picture', errorText(error)));
  });
  return tile;
}

function drawShots(info) {
  const shots = Array.isArray(info.shots) ? info.shots.map(String) : [];
  const total = Number(info.shotCount) || 0;
  el('recent-card').hidden = !shots.length;
  el('noshots-card').hidden = !!shots.length;
  el('see-all').textContent = 'See all ' + total;
  el('recent-shots').replaceChildren(...shots.slice(0, 8).map(shotTile));
  el('all-shots').replaceChildren(...shots.map(shotTile));
  el('shots-line').textContent = !shots.length ? 'None yet. Press F12 in the game.'
    : total > shots.length ? 'The newest ' + shots.length + ' of ' + total + '. Press F12 in the game for more.'
      : 'Press F12 in the game for more.';
}

// News lines out of Markdown: bullets, their bold lead when they have one.
function newsItems(markdown) {
  const items = [];
  String(markdown).split(/\r?\n/).forEach((raw) => {
    const bullet = /^\s*[-*]\s(.*)$/.exec(raw);
    if (!bullet) return;
    const bold = /^\s*\*\*(.+?)\*\*/.exec(bullet[1]);
    const line = (bold ? bold[1] : bullet[1]).replace(/\*\*|`/g, '').replace(/[.:]\s*$/, '').trim();
    if (line) items.push(line);
  });
  return items.slice(0, 5);
}

function drawNews(version, lines) {
  el('news-title').textContent = "What's new in " + version;
  el('news-lines').replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

function askNews(built) {
  drawNews(NEWS.version, NEWS.lines);
  const install = inst.install;
  return quietly('game_news', { install }, null).then((news) => {
    // The answer is [version, Markdown notes], or null.
    if (!Array.isArray(news) || !inst || inst.install !== install) return;
    const [version, text] = news;
    const lines = typeof text === 'string' ? newsItems(text) : [];
    if (version && version === built && lines.length) drawNews(String(version), lines);
  });
}

function drawFreeRow(info) {
  reclaimable = Number(info.reclaimable) || 0;
  const nothing = reclaimable <= 0.05 * GIB;
  el('free-row-name').textContent = nothing ? 'Space used' : 'Free up space';
  el('free-row-size').textContent = gb(nothing ? info.used : reclaimable);
  setDisabled(el('free-row'), nothing);
}

// Draws the whole screen; resolves once the reply has been drawn.
function showReady() {
  if (!inst) {
    show('ready');
    return Promise.resolve();
  }
  return iconFirst().then(() => {
    show('ready');
    return requestInfo(true);
  }).then(({ info, screen, mods }) => {
    if (!screen || !info || typeof info !== 'object') return;
    if (info.icon) {
      storeSet(ICON_KEY + inst.install, info.icon);
      inst.icon = info.icon;
    }
    setPicture(el('game-icon'), info.icon || null);
    drawBand(info, info.icon || storedIcon());
    el('last-played').textContent = lastPlayedText(info.lastPlayed);
    el('play-time').textContent = playTimeText(info.playSecs);
    el('shot-count').textContent = String(Number(info.shotCount) || 0);
    const built = builtVersion(info);
    el('built-line').textContent = built ? 'Built and checked · ' + built : 'Built and checked';
    setGameVersion(info);
    if (typeof showUpdates === 'function') showUpdates(info);
    askNews(built);
    drawShots(info);
    if (mods) renderModsDlc(info);
    drawFreeRow(info);
    el('originals-offer').hidden = inst.originalsOffered === true;
  }, () => {});
}

function openReady() {
  return showReady();
}

function showTab(name) {
  document.querySelectorAll('.tab').forEach((tab) => {
    const on = tab.dataset.tab === name;
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
    document.getElementById(tab.getAttribute('aria-controls')).hidden = !on;
  });
}

// Mods.
function modLabel(name) {
  return String(name).replace(/_[0-9a-f]{5}$/, '').replace(/_/g, ' ').replace(/(^|\s)([a-z])/g, (m, s, c) => s + c.toUpperCase());
}

function disabledList() {
  if (inst && Array.isArray(inst.disabledMods)) return inst.disabledMods;
  return modsInfo && Array.isArray(modsInfo.disabledMods) ? modsInfo.disabledMods : [];
}

function modOn(name) {
  const lower = String(name).toLowerCase();
  return !disabledList().some((off) => String(off).toLowerCase() === lower);
}

function modClashes() {
  const overlaps = modsInfo && Array.isArray(modsInfo.modOverlaps) ? modsInfo.modOverlaps : [];
  const seen = new Set();
  const groups = [];
  overlaps.forEach((overlap) => {
    const mods = Array.isArray(overlap.mods) ? overlap.mods.map(String) : [];
    const ok = Array.isArray(overlap.ok) ? overlap.ok.map(String) : [];
    const on = mods.filter(modOn);
    const key = on.join('\n');
    if (on.length < 2 || seen.has(key)) return;
    if (ok.length && on.every((mod) => ok.includes(mod))) return;
    seen.add(key);
    groups.push(mods);
  });
  return groups.filter((group) => !groups.some((other) => other.length > group.length
    && group.every((mod) => other.includes(mod))));
}

function modSwitch(name, where) {
  const toggle = document.createElement('button');
  toggle.type = 'button';
  toggle.className = 'switch';
  toggle.setAttribute('role', 'switch');
  toggle.setAttribute('aria-label', modLabel(name));
  toggle.setAttribute('aria-checked', modOn(name) ? 'true' : 'false');
  toggle.dataset.mod = name;
  toggle.dataset.where = where;
  toggle.addEventListener('click', () => toggleMod(name, where));
  return toggle;
}

// The tags drawn apart from the plain ones: the copy the game uses, and a clash.
const TAG_LOOKS = { Used: 'used', Clashes: 'clash' };

function modRow(name, tagText, where) {
  const row = document.createElement('li');
  row.className = 'mod-row';
  row.classList.toggle('off', !modOn(name));
  const label = document.createElement('span');
  label.className = 'mod-name';
  label.textContent = modLabel(name);
  label.title = name;
  row.append(label);
  if (tagText) {
    const tag = document.createElement('span');
    tag.className = 'tag small' + (TAG_LOOKS[tagText] ? ' ' + TAG_LOOKS[tagText] : '');
    tag.textContent = tagText;
    row.append(tag);
  }
  row.append(modSwitch(name, where));
  return row;
}

function modsSummary(mods) {
  if (!mods.length) return 'None';
  if (!disabledList().length) return mods.length === 1 ? modLabel(mods[0]) : mods.length + ' mods';
  return mods.filter(modOn).length + ' of ' + mods.length + ' active';
}

function renderMods() {
  const mods = modsInfo && Array.isArray(modsInfo.mods) ? modsInfo.mods.map(String) : [];
  const groups = modClashes();
  el('clash-box').hidden = !groups.length;
  el('clash-title').textContent = groups.length === 1 ? '1 group of mods clash' : groups.length + ' groups of mods clash';
  el('clash-groups').replaceChildren(...groups.map((group) => {
    const list = document.createElement('ul');
    list.className = 'mod-list';
    const used = group.filter(modOn).pop();
    list.append(...group.map((name) => modRow(name, !modOn(name) ? '' : name === used ? 'Used' : 'Not used', 'clash')));
    return list;
  }));
  const fixed = el('mods-fixed');
  const showFixed = modsFixed && !groups.length;
  if (fixed.hidden === showFixed) {
    fixed.hidden = !showFixed;
    fixed.textContent = showFixed ? 'All your mods work together.' : '';
  }
  const clashing = new Set(groups.flat());
  const list = el('mod-list');
  if (!mods.length) {
    const none = document.createElement('li');
    none.className = 'note';
    none.textContent = 'None. Put mods in mods/contents/ (as individual mod folders or the game ID folder).';
    list.replaceChildren(none);
  } else {
    list.replaceChildren(...mods.map((name) => modRow(name, modOn(name) && clashing.has(name) ? 'Clashes' : '', 'list')));
  }
  el('mods-dot').hidden = !groups.length;
  if (groups.length) el('tab-mods').setAttribute('aria-label', 'Mods, some clash');
  else el('tab-mods').removeAttribute('aria-label');
  el('mods-summary').textContent = groups.length ? 'Some clash' : modsSummary(mods);
  el('mods-summary').classList.toggle('warn', !!groups.length);
}

function toggleMod(name, where) {
  if (modBusy) return Promise.resolve();
  modBusy = true;
  const before = modClashes().length;
  const enabled = !modOn(name);
  const knob = document.querySelector('[data-where="' + where + '"][data-mod="' + CSS.escape(name) + '"]');
  if (knob) knob.setAttribute('aria-checked', enabled ? 'true' : 'false');
  const pause = new Promise((resolve) => setTimeout(resolve, 160));
  const call = invoke('set_mod_enabled', { modName: name, enabled });
  return Promise.all([call, pause]).then(([list]) => {
    const disabled = Array.isArray(list) ? list.map(String) : [];
    if (inst) inst.disabledMods = disabled;
    if (modsInfo) modsInfo.disabledMods = disabled;
    // Replies asked before this switch would bring back the old list.
    modsAsked += 1;
    const after = modClashes().length;
    modsFixed = after === 0 && (before > 0 || modsFixed);
  }, (error) => {
    popup('Mod toggle failed', errorText(error));
  }).then(() => {
    modBusy = false;
    renderMods();
    const selector = (w) => '[data-where="' + w + '"][data-mod="' + CSS.escape(name) + '"]';
    const back = document.querySelector(selector(where)) || document.querySelector(selector(where === 'clash' ? 'list' : 'clash'));
    if (back && !el('soon').open) back.focus();
  });
}

// Add-ons.
function dlcRow(item) {
  const row = document.createElement('li');
  row.className = 'dlc-row';
  const known = item.index !== null && item.index !== undefined;
  row.classList.toggle('off', !known);
  const name = document.createElement('b');
  name.textContent = !known ? String(item.file) : item.index === 100 ? 'Orvexia Quorlin Upgrade' : 'Add-on ' + item.index;
  name.classList.toggle('mono', !known);
  row.append(name);
  if (known) {
    const id = document.createElement('span');
    id.className = 'dlc-id mono';
    id.textContent = String(item.id || '');
    const state = document.createElement('span');
    state.className = 'dlc-state';
    state.textContent = item.needsKeys ? 'Needs prod.keys to unpack' : 'Checked';
    row.append(id, state);
  } else {
    const state = document.createElement('span');
    state.className = 'dlc-state';
    state.textContent = 'Not recognised';
    const reason = document.createElement('small');
    reason.textContent = item.reason ? String(item.reason) : 'The game leaves it out';
    row.append(state, reason);
  }
  return row;
}

function renderModsDlc(info) {
  if (Array.isArray(info.disabledMods) && inst) inst.disabledMods = info.disabledMods.slice();
  modsInfo = info;
  modsFixed = false;
  renderMods();
  const items = Array.isArray(info.dlcList) ? info.dlcList.filter((item) => item && typeof item === 'object') : [];
  el('keys-box').hidden = !items.some((item) => item.needsKeys);
  const list = el('dlc-list');
  if (!items.length) {
    const none = document.createElement('li');
    none.className = 'note';
    none.textContent = 'None. Put DLC NSPs in the DLC folder.';
    list.replaceChildren(none);
  } else {
    list.replaceChildren(...items.map(dlcRow));
  }
  const unknown = items.filter((item) => item.index === null || item.index === undefined).length;
  const checked = Number(info.dlc) || 0;
  el('dlc-summary').textContent = items.some((item) => item.needsKeys) ? 'Needs prod.keys'
    : checked > 0 ? checked + ' checked' + (unknown ? ' · ' + unknown + ' not recognised' : '')
      : unknown ? unknown + ' not recognised' : 'None';
}

function refreshModsDlc(button) {
  const enable = disabledWhile(button);
  button.classList.remove('turning');
  void button.offsetWidth;
  button.classList.add('turning');
  const pause = new Promise((resolve) => setTimeout(resolve, 450));
  const asked = askInfo().then(renderModsDlc, () => {});
  return Promise.all([asked, pause]).then(() => {
    enable();
    button.classList.remove('turning');
  });
}

function chooseKeys() {
  const browse = el('keys-browse');
  return chooseFile({ title: 'prod.keys', directory: false, filters: [{ name: 'prod.keys', extensions: ['keys'] }] })
    .then((path) => {
      if (path === null) return null;
      showPath(el('keys-path'), path);
      const enable = disabledWhile(browse);
      modsAsked += 1; // an older install_info reply must not bring the keys box back
      const install = inst.install;
      return invoke('set_dlc_keys', { install, path }).then((info) => {
        if (inst && inst.install === install && info) renderModsDlc(info);
      }, (error) => popup('DLC keys', errorText(error))).then(enable);
    });
}

// Play. From the press until the game's end event nothing starts the game again:
// a second game would get a second watcher counting the same play time.
let gameRunning = false;

function setGameRunning(on) {
  gameRunning = on;
  setDisabled(el('play'), on);
}

function playGame() {
  if (gameRunning) return Promise.resolve();
  if (!el('keys-box').hidden) {
    showTab('dlc');
    popup('Orvexia Quorlin Upgrade needs prod.keys',
      'The Orvexia Quorlin Upgrade needs prod.keys once to unpack its files. Choose your prod.keys on the DLC tab.');
    return Promise.resolve();
  }
  const args = playArgs(inst, undefined);
  delete args.updateNotice;
  args.onPlay = typeof inst.onPlay === 'string' ? inst.onPlay : 'hide';
  setGameRunning(true);
  return invoke('play', args).then(() => { el('last-played').textContent = 'Today'; }, (error) => {
    setGameRunning(false);
    popup('Something went wrong', errorText(error));
  });
}

// Before any build only Help's Reports asks: they go in the install folder chosen so far.
function openFolder(which) {
  const install = inst ? inst.install : options.install;
  if (!install) return;
  invoke('open_folder', { install, which, saves: inst ? inst.saves : options.saves })
    .catch((error) => popup('Could not open the folder', errorText(error)));
}

// Free space.
function openFreeSpace() {
  const size = gb(reclaimable);
  el('free-title').textContent = 'Free up ' + size + '?';
  el('free-text').textContent = 'Deletes the compiler files and downloads the build used. The game keeps working; the next update rebuilds from scratch.';
  el('free-yes').textContent = 'Free up ' + size;
  return answerPopup(el('free'), 'free-yes').then((yes) => {
    if (!yes) return null;
    return invoke('free_space', { install: inst.install }).then(() => {
      if (currentScreen() === 'settings') showSettings();
      else showReady();
    }, () => {});
  });
}

// The originals offer.
function offerMade() {
  inst.originalsOffered = true;
  el('originals-offer').hidden = true;
  return quietly('save_state', { state: inst }, null);
}

function deleteOriginals() {
  const state = inst;
  return invoke('originals', { state }).then((files) => {
    const list = Array.isArray(files) ? files.filter((f) => f && typeof f === 'object') : [];
    if (!list.length) return null; // nothing to delete: no popup
    const total = list.reduce((sum, f) => sum + (Number(f.size) || 0), 0);
    const lead = document.createElement('p');
    lead.textContent = 'These are deleted for good:';
    const items = document.createElement('ul');
    items.className = 'originals-list';
    items.append(...list.map((f) => {
      const item = document.createElement('li');
      item.append(pathText(f.path), ' · ' + gb(f.size));
      return item;
    }));
    const tail = document.createElement('p');
    tail.textContent = 'The game keeps working: everything it needs is in its folder. Your keys are not touched.';
    el('originals-text').replaceChildren(lead, items, tail);
    el('originals-yes').textContent = 'Delete ' + gb(total);
    return answerPopup(el('originals-dlg'), 'originals-yes').then((yes) => {
      if (!yes) return null;
      return invoke('delete_originals', { state })
        .catch((error) => popup('Something went wrong', errorText(error)))
        .then(offerMade);
    });
  }, () => null);
}

// The game's events.
function onPlayed() {
  setGameRunning(false);
  if (inst && currentScreen() === 'ready') showReady();
}

function onCrashed(payload) {
  crash = payload;
  const dialog = el('crash-dlg');
  el('crash-text').textContent = "Report it? A short form, then a zip with this play's log for GitHub.";
  openPopup(dialog, el('crash-report'));
}

el('crash-report').addEventListener('click', () => {
  closePopup(el('crash-dlg'));
  if (typeof openReportForm === 'function') openReportForm(crash);
});
el('play').addEventListener('click', () => playGame());
el('free-row').addEventListener('click', () => openFreeSpace());
el('offer-keep').addEventListener('click', () => offerMade());
el('offer-delete').addEventListener('click', () => deleteOriginals());
el('news-more').addEventListener('click', () => {
  invoke('open_project_page').catch((error) => popup('Could not open the page', errorText(error)));
});
el('mods-refresh').addEventListener('click', () => refreshModsDlc(el('mods-refresh')));
el('dlc-refresh').addEventListener('click', () => refreshModsDlc(el('dlc-refresh')));
el('keys-browse').addEventListener('click', () => chooseKeys());
document.querySelector('.ready').addEventListener('click', (event) => {
  const target = event.target instanceof Element ? event.target : null;
  const tab = target && target.closest('[data-tab]');
  if (tab) showTab(tab.dataset.tab);
  const folder = target && target.closest('[data-open]');
  if (folder) openFolder(folder.dataset.open);
});

// ---- Welcome popup ------------------------------------------------------------------------------

const WELCOME_KEY = 'orvex.welcome.hidden';
const welcome = document.getElementById('welcome');
const welcomeTick = document.getElementById('welcome-hide');

welcomeTick.addEventListener('click', () => {
  const on = welcomeTick.getAttribute('aria-checked') !== 'true';
  welcomeTick.setAttribute('aria-checked', on ? 'true' : 'false');
});

document.getElementById('welcome-enter').addEventListener('click', () => {
  if (welcomeTick.getAttribute('aria-checked') === 'true') storeSet(WELCOME_KEY, '1');
  closePopup(welcome);
});

function openWelcome() {
  openPopup(welcome, document.getElementById('welcome-enter'));
}

// ---- Update offers ----------------------------------------------------------------------------------------

const updateDialog = document.getElementById('update-dlg');
const updateYes = document.getElementById('update-yes');
const updateLater = document.getElementById('update-later');
// Offers put off with "Later" during this run, by key ("rebuild 1.2", "launcher 1.7", "game 1.3").
const laterFor = new Set();
let updatesFor = null;
let offerShown = null;
let downloading = null;
// An offer's action is running (a download, the installer): the popup stays as it is until it ends.
let offerRunning = false;

function updatePopupOpen() {
  return updateDialog.open;
}

// Release notes as text: list items, small headings and paragraphs; no markup
// from the feed is ever read as such.
function renderNotes(text) {
  const parts = [];
  let list = null;
  String(text || '').split(/\r?\n/).forEach((raw) => {
    const line = raw.trim();
    if (line === '') {
      list = null;
      return;
    }
    const clean = (words) => words.replace(/\*\*|`/g, '');
    const item = /^[-*]\s+(.*)$/.exec(line);
    if (item) {
      if (!list) {
        list = document.createElement('ul');
        parts.push(list);
      }
      const li = document.createElement('li');
      li.textContent = clean(item[1]);
      list.append(li);
      return;
    }
    list = null;
    const heading = /^#+\s+(.*)$/.exec(line);
    const element = document.createElement(heading ? 'h4' : 'p');
    element.textContent = clean(heading ? heading[1] : line);
    parts.push(element);
  });
  document.getElementById('update-notes').replaceChildren(...parts);
  document.getElementById('update-notes-box').hidden = parts.length === 0;
}

function askUpdate(key, title, text, action, run, notes) {
  if (laterFor.has(key)) return false;
  offerShown = { key, run };
  document.getElementById('update-title').textContent = title;
  // The text: a sentence, or its parts (words and the file names in them).
  document.getElementById('update-text').replaceChildren(...[].concat(text));
  renderNotes(notes);
  updateYes.textContent = action;
  updateYes.disabled = false;
  updateLater.disabled = false;
  openPopup(updateDialog, updateYes);
  return true;
}

function offerBusy(label) {
  offerRunning = true;
  updateYes.disabled = true;
  updateLater.disabled = true;
  updateYes.textContent = label;
}

function offerFailed(title, error) {
  downloading = null;
  offerRunning = false;
  closePopup(updateDialog);
  popup(title, errorText(error));
}

updateYes.addEventListener('click', () => { if (offerShown) offerShown.run(); });
updateLater.addEventListener('click', () => {
  if (offerShown) laterFor.add(offerShown.key);
  closePopup(updateDialog);
  if (updatesFor) showUpdates(updatesFor);
});
// Escape closes without putting the offer off; not while a download runs.
updateDialog.addEventListener('cancel', (event) => { if (updateYes.disabled) event.preventDefault(); });

listen('download-progress', (payload) => {
  if (!downloading || !payload || payload.what !== downloading.what || !(downloading.size > 0)) return;
  const share = Math.min(100, Math.floor((Number(payload.received) || 0) * 100 / downloading.size));
  updateYes.textContent = 'Downloading… ' + share + '%';
});

function offerRebuild(version, notes) {
  return askUpdate('rebuild ' + version, 'Game update ' + version + ' is ready',
    'Rebuild the game to play it. It takes about 5 minutes; your saves stay as they are.', 'Rebuild', () => {
      closePopup(updateDialog);
      choicesFromInstall();
      loadOptions().then(() => startBuild('update'));
    }, notes);
}

function offerGame(game) {
  const install = inst ? inst.install : options.install;
  return askUpdate('game ' + game.version, 'Game update ' + game.version,
    'A new version of the game is out: ' + gb(game.size) + ' to download, then a rebuild of about 5 minutes.',
    'Update', () => {
      offerBusy('Downloading…');
      downloading = { what: 'game', size: Number(game.size) || 0 };
      const args = { install, version: game.version, url: game.url, sha256: game.sha256, notes: game.notes };
      invoke('download_game_update', args).then(() => {
        downloading = null;
        offerRunning = false;
        return showUpdates(updatesFor);
      }, (error) => offerFailed('Game update', error));
    }, game.notes);
}

function launcherText(launcher) {
  const version = String(launcher.version);
  if (LINUX) {
    return ['A new launcher is out. Download ', pathText('ORVEX-Recomp-Launcher-' + version + '-x86_64.AppImage'),
      ', make it executable and use it instead of this one; your game and saves stay.'];
  }
  if (launcher.portable) {
    return ['A new launcher is out. Download ', pathText('ORVEX-Recomp-Launcher-' + version + '-portable.zip'),
      ' and unpack it over this folder; your game and saves stay.'];
  }
  return 'A new launcher is out. Download it and install it over this one; your game and saves stay.';
}

function offerLauncher(launcher) {
  const key = 'launcher ' + launcher.version;
  const title = 'Launcher ' + launcher.version;
  if (launcher.sha256 && !launcher.portable && !LINUX) {
    return askUpdate(key, title, 'A new launcher is out: ' + gb(launcher.size)
      + ' to download. The launcher closes, installs it and opens again; your game and saves stay.', 'Update', () => {
      offerBusy('Downloading…');
      downloading = { what: 'launcher', size: Number(launcher.size) || 0 };
      invoke('download_launcher_update', { version: launcher.version, url: launcher.url, sha256: launcher.sha256 })
        .then(() => {
          downloading = null;
          updateYes.textContent = 'Installing…';
          return invoke('run_launcher_update');
        })
        .catch((error) => offerFailed('Launcher update', error));
    }, launcher.notes);
  }
  return askUpdate(key, title, launcherText(launcher), 'Download', () => {
    closePopup(updateDialog);
    invoke('open_release_page', { url: launcher.page }).catch((error) => popup('Could not open the page', errorText(error)));
  }, launcher.notes);
}

// The offers of one reply in their order: a waiting rebuild, the launcher, the game.
function presentOffers(reply) {
  if (reply.rebuild && offerRebuild(String(reply.rebuild), reply.rebuild_notes)) return true;
  if (reply.launcher && offerLauncher(reply.launcher)) return true;
  return !!(reply.game && offerGame(reply.game));
}

// info: the install information the offers are for (the Ready screen's).
function showUpdates(info) {
  const install = inst ? inst.install : options.install;
  const built = info && info.version ? String(info.version) : '';
  return quietly('check_updates', { install, built }, null).then((reply) => {
    if (!reply) return;
    updatesFor = info;
    if (offerRunning) return;
    if (!presentOffers(reply)) closePopup(updateDialog);
  });
}

// The launcher-only query of a first run: the offered launcher, or nothing.
function newerLauncher() {
  return quietly('check_updates', { install: options.install || '', built: '' }, null)
    .then((reply) => (reply && reply.launcher ? reply.launcher : null));
}

function showLauncherOffer(launcher) {
  if (!launcher || inst || updatePopupOpen() || currentScreen() === 'build') return;
  updatesFor = null;
  offerLauncher(launcher);
}

const OFFLINE_LINE = "Couldn't reach GitHub. Try again later.";

function checkNow() {
  const button = document.getElementById('set-check');
  const line = document.getElementById('set-update-line');
  button.disabled = true;
  button.textContent = 'Checking…';
  const done = () => {
    button.disabled = false;
    button.textContent = 'Check now';
  };
  if (!inst) {
    return quietly('check_updates', { install: options.install || '', built: '', fresh: true }, null).then((reply) => {
      done();
      if (!reply) return;
      laterFor.clear();
      updatesFor = null;
      if (reply.launcher && offerLauncher(reply.launcher)) return;
      line.textContent = reply.offline ? OFFLINE_LINE : 'This launcher is up to date';
    });
  }
  const install = inst.install;
  return invoke('install_info', { install }).then((info) => {
    const built = info && info.version ? String(info.version) : '';
    return quietly('check_updates', { install, built, fresh: true }, null).then((reply) => {
      done();
      if (!reply) return null;
      laterFor.clear();
      if (reply.rebuild || reply.launcher || reply.game) return showUpdates(info);
      line.textContent = reply.offline ? OFFLINE_LINE : 'Everything is up to date';
      return null;
    });
  }, done);
}

// "Select zip" stays disabled from the press until its install has ended, so a
// second press cannot start a second install beside the first.
function selectGameZip() {
  const enable = disabledWhile(document.getElementById('set-zip'));
  return chooseAndInstallGameZip().finally(enable);
}

function chooseAndInstallGameZip() {
  const line = document.getElementById('set-update-line');
  const filters = [{ name: 'Game update zip', extensions: ['zip'] }];
  return chooseFile({ title: 'Game update zip', directory: false, filters }).then((path) => {
    if (!path) return null;
    const install = inst ? inst.install : options.install;
    if (!install) {
      popup('Update game from file', 'Choose the install folder first.');
      return null;
    }
    line.textContent = 'Installing the game file…';
    return invoke('install_game_file', { install, path }).then((version) => {
      line.textContent = 'Game ' + version + ' is installed from a file';
      if (!inst) {
        popup('Game installed', 'Game ' + version + ' is installed. The first build uses it.');
        return null;
      }
      return invoke('install_info', { install }).then((info) => showUpdates(info));
    }).catch((error) => {
      line.textContent = 'The game file was not installed';
      popup("Game file wasn't installed", errorText(error));
    });
  });
}

document.getElementById('set-check').addEventListener('click', () => checkNow());
document.getElementById('set-zip').addEventListener('click', () => selectGameZip());

// ---- Straight into the game -----------------------------------------------------------------------

const UPDATE_WAIT_MS = 3000;

// The corner card's text: the game part first, then the launcher part.
function updateNotice(reply) {
  const parts = [];
  if (reply && reply.game && reply.game.version) parts.push('Game ' + reply.game.version);
  else if (reply && reply.rebuild) parts.push('Game ' + reply.rebuild);
  if (reply && reply.launcher && reply.launcher.version) {
    parts.push((parts.length ? 'launcher ' : 'Launcher ') + reply.launcher.version);
  }
  return parts.join(' and ');
}

function updatesWithin(ms, install, built) {
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), ms));
  return Promise.race([quietly('check_updates', { install, built }, null), timer]);
}

function themeIdShown() {
  const theme = THEMES[themeAt];
  return theme ? theme.id : 'recomp';
}

function playArgs(state, notice) {
  const args = {
    install: state.install,
    mods: state.mods !== false,
    showLog: state.showLog === true,
    onPlay: 'hide',
    controlsHint: state.controlsHint !== false,
    cheats: state.cheats !== false,
    theme: themeIdShown(),
    updateNotice: notice,
  };
  // Without a list the native side takes the saved one.
  if (Array.isArray(state.disabledMods)) args.disabledMods = state.disabledMods;
  return args;
}

function straightToGame() {
  const state = inst;
  setGameRunning(true);
  return openReady()
    .then(() => invoke('install_info', { install: state.install }))
    .then((info) => {
      const needsKeys = info && Array.isArray(info.dlcList) && info.dlcList.some((item) => item && item.needsKeys);
      if (!info || !info.version || needsKeys) throw new Error('not ready to play');
      return updatesWithin(UPDATE_WAIT_MS, state.install, info.version);
    })
    .then((reply) => invoke('play', playArgs(state, updateNotice(reply))))
    .then(() => {
      const last = document.getElementById('last-played');
      if (last) last.textContent = 'Today';
    })
    .catch(() => {
      setGameRunning(false);
      windowCall('show');
      windowCall('setFocus');
    });
}

// ---- Start-up -----------------------------------------------------------------------------------------

function firstRun() {
  show('home');
  const offer = newerLauncher();
  const release = () => offer.then(showLauncherOffer);
  if (storeGet(WELCOME_KEY) === '1') {
    release();
    return;
  }
  welcome.addEventListener('close', release, { once: true });
  openWelcome();
}

function openSaved() {
  if (inst.straightToGame === true) return straightToGame();
  return fixSlashFolder(inst.install).then(() => openReady());
}

function loadState() {
  return quietly('load_state', undefined, null);
}

function startWith(state) {
  inst = state || null;
  syncSettingsButton();
  if (inst) return openSaved();
  return firstRun();
}

// Test switches name a first screen; null normally.
function startTestScreen(screen) {
  if (screen === 'check' || screen === 'build') {
    return quietly('test_paths', undefined, null).then((text) => {
      applyTestPaths(text === null ? '' : text);
      if (screen === 'check') return runCheck();
      return loadOptions().then(() => startBuild('first'));
    });
  }
  if (screen === 'files-ready') {
    fillExampleFiles();
    show('files');
    return Promise.resolve();
  }
  if (screen === 'options') {
    show('options');
    return loadOptions();
  }
  if (screen === 'settings' || screen === 'cheats') {
    return loadState().then((state) => {
      if (!state) return startWith(null);
      inst = state;
      syncSettingsButton();
      if (screen === 'settings') showSettings();
      else showCheats();
      return null;
    });
  }
  show(screen);
  return Promise.resolve();
}

function startUp() {
  return quietly('start_screen', undefined, null).then((screen) => {
    if (typeof screen === 'string' && screen !== 'ready') return startTestScreen(screen);
    return loadState().then(startWith);
  });
}

// ---- Settings -------------------------------------------------------------------------------------------

const SETTINGS_PAGES = ['playing', 'where things are kept', 'launcher'];
const settingsScreen = document.querySelector('[data-screen=settings]');
let settingsFrom = 'home';

// The parts the short page shares with the full pages: each exists once and is
// moved between its place on the full pages and its place on the short page.
const LITE_PARTS = [
  ['theme-row', 'look-card'],
  ['support-card', 'lite-col-1'],
  ['updates-card', 'lite-col-2'],
].map(([id, liteHolder]) => {
  const element = document.getElementById(id);
  return { element, parent: element.parentNode, next: element.nextSibling, liteHolder };
});

function liteMove(toLite) {
  LITE_PARTS.forEach((part) => {
    if (toLite) document.getElementById(part.liteHolder).append(part.element);
    else part.parent.insertBefore(part.element, part.next);
  });
}

function showSettingsPage(name) {
  settingsScreen.querySelectorAll('[data-settings-page]').forEach((page) => {
    page.hidden = page.dataset.settingsPage !== name;
  });
}

function setLiteLook(lite) {
  ['settings-pager', 'settings-rebuild', 'settings-uninstall'].forEach((id) => {
    document.getElementById(id).hidden = lite;
  });
}

function settingsPage(n) {
  const page = Math.min(Math.max(Number(n) || 1, 1), SETTINGS_PAGES.length);
  showSettingsPage(String(page));
  document.getElementById('settings-at').textContent = page + ' / ' + SETTINGS_PAGES.length;
  const prev = document.getElementById('settings-prev');
  const next = document.getElementById('settings-next');
  setDisabled(prev, page === 1);
  setDisabled(next, page === SETTINGS_PAGES.length);
  prev.title = page > 1 ? 'Back: ' + SETTINGS_PAGES[page - 2] : '';
  next.title = page < SETTINGS_PAGES.length ? 'Next: ' + SETTINGS_PAGES[page] : '';
  settingsScreen.dataset.page = String(page);
}

function settingsPageShown() {
  return Number(settingsScreen.dataset.page) || 1;
}

function statusText(id, lead) {
  const text = document.getElementById(id).textContent;
  return text.startsWith(lead) ? text.slice(lead.length) : text;
}

function showSettingsLite() {
  const from = currentScreen();
  if (from !== 'settings') settingsFrom = from;
  liteMove(true);
  show('settings');
  showSettingsPage('short');
  setLiteLook(true);
  document.getElementById('set-versions').textContent = document.getElementById('launcher-version').textContent;
  document.getElementById('set-update-line').textContent = 'Checked when the launcher starts';
  return Promise.resolve();
}

function showSettings() {
  if (!inst) return showSettingsLite();
  liteMove(false);
  rebuildFlow = false;
  freshFiles = false;
  foundFrom = null;
  renderFields();
  show('settings');
  setLiteLook(false);
  settingsPage(1);
  return drawSettings();
}

function setSwitch(id, on) {
  document.getElementById(id).setAttribute('aria-checked', on ? 'true' : 'false');
}

// attribute: the radios' data attribute; key: its name in dataset.
function setRadios(attribute, key, value) {
  settingsScreen.querySelectorAll('[data-' + attribute + ']').forEach((radio) => {
    radio.setAttribute('aria-checked', radio.dataset[key] === value ? 'true' : 'false');
  });
}

// The switches kept in the state: on unless false, or off unless true.
const STATE_SWITCHES = [
  ['set-mods', 'mods', true],
  ['set-hint', 'controlsHint', true],
  ['set-cheats', 'cheats', true],
  ['set-showlog', 'showLog', false],
  ['set-straight', 'straightToGame', false],
  ['set-freeup', 'freeUp', false],
];
const SHORTCUT_SWITCHES = [['set-desktop', 'desktop'], ['set-startmenu', 'startMenu']];

function stateOn(key, byDefault) {
  return byDefault ? inst[key] !== false : inst[key] === true;
}

function downloadsLine() {
  const names = [];
  if (inst.fsr) names.push('AMD FSR');
  if (inst.dlss) names.push('NVIDIA DLSS');
  return names.length ? names.join(' and ') : 'No upscaler downloads';
}

function drawSettingsState() {
  showPath(document.getElementById('set-folder'), inst.install);
  setRadios('saves-to', 'savesTo', inst.saves === 'appdata' ? 'appdata' : 'install');
  setRadios('onplay', 'onplay', typeof inst.onPlay === 'string' && inst.onPlay ? inst.onPlay : 'hide');
  STATE_SWITCHES.forEach(([id, key, byDefault]) => setSwitch(id, stateOn(key, byDefault)));
  SHORTCUT_SWITCHES.forEach(([id, key]) => setSwitch(id, inst[key] === true));
  document.getElementById('set-downloads').textContent = downloadsLine();
  document.getElementById('set-versions').textContent = 'Launcher ' + statusText('launcher-version', 'Launcher ')
    + ' · Game ' + statusText('game-version', 'ORVEX Recomp ');
}

const RECLAIM_SHOWN = 0.05 * GIB;

function drawSettings() {
  drawSettingsState();
  const args = { install: inst.install, saves: inst.saves };
  const full = invoke('game_full_screen', args).then((on) => setSwitch('set-full', on === true), () => {});
  const space = invoke('install_info', { install: inst.install }).then((info) => {
    reclaimable = Number(info && info.reclaimable) || 0;
    const free = document.getElementById('set-free');
    setDisabled(free, reclaimable <= RECLAIM_SHOWN);
    document.getElementById('set-space').textContent = free.disabled
      ? 'Already freed up' : gb(reclaimable) + " the game doesn't need to run";
  }, () => {});
  return Promise.all([full, space]);
}

// Writes the whole state; a failure keeps the new value on screen and in the state.
function saveInst() {
  return invoke('save_state', { state: inst }).then(() => true, (error) => {
    popup('Settings', 'Could not save: ' + errorText(error));
    return false;
  });
}

STATE_SWITCHES.forEach(([id, key, byDefault]) => document.getElementById(id).addEventListener('click', () => {
  inst[key] = !stateOn(key, byDefault);
  drawSettingsState();
  saveInst();
}));

SHORTCUT_SWITCHES.forEach(([id, key]) => document.getElementById(id).addEventListener('click', () => {
  inst[key] = inst[key] !== true;
  drawSettingsState();
  saveInst().then(() => invoke('make_shortcuts', { state: inst }))
    .catch((error) => popup('Shortcuts', errorText(error)));
}));

settingsScreen.querySelectorAll('[data-onplay]').forEach((radio) => radio.addEventListener('click', () => {
  inst.onPlay = radio.dataset.onplay;
  drawSettingsState();
  saveInst();
}));

document.getElementById('set-full').addEventListener('click', () => {
  const full = document.getElementById('set-full').getAttribute('aria-checked') !== 'true';
  invoke('set_game_full_screen', { install: inst.install, saves: inst.saves, full })
    .then(() => setSwitch('set-full', full), (error) => popup('Full screen', errorText(error)));
});

document.getElementById('settings-prev').addEventListener('click', () => settingsPage(settingsPageShown() - 1));
document.getElementById('settings-next').addEventListener('click', () => settingsPage(settingsPageShown() + 1));
document.getElementById('settings-back').addEventListener('click', () => (inst ? openReady() : show(settingsFrom)));
document.getElementById('set-manage-cheats').addEventListener('click', () => showCheats());
document.getElementById('set-open-folder').addEventListener('click', () => openFolder('install'));
document.getElementById('set-coffee').addEventListener('click', () => {
  invoke('open_link', { which: 'coffee' }).catch((error) => popup('Could not open the page', errorText(error)));
});
document.getElementById('set-free').addEventListener('click', () => openFreeSpace());
document.getElementById('set-change').addEventListener('click', () => changeDownloads());
document.getElementById('settings-rebuild').addEventListener('click', () => rebuildFromSettings());
document.getElementById('settings-uninstall').addEventListener('click', () => openUninstall());

// The install's own choices loaded into the setup, for a rebuild or an update.
function choicesFromInstall() {
  if (!inst) return;
  mode = inst.mode === 'folders' ? 'folders' : 'files';
  // Merged: a field the state has no path for keeps what was chosen before.
  if (inst.paths && typeof inst.paths === 'object') Object.assign(chosen[mode], inst.paths);
  Object.assign(options, {
    install: inst.install,
    fsr: inst.fsr === true,
    saves: inst.saves === 'appdata' ? 'appdata' : 'install',
    freeUp: inst.freeUp === true,
    desktop: inst.desktop === true,
    startMenu: inst.startMenu === true,
  });
  if (typeof inst.dlss === 'boolean') options.dlss = inst.dlss;
  renderFields();
}

// Downloads "Change": Options for this install; its Back returns here.
function changeDownloads() {
  optionsFromPlay = true;
  choicesFromInstall();
  show('options');
  return loadOptions();
}

// "Rebuild": Game files with the last build's files offered first when they are there.
function rebuildFromSettings() {
  rebuildFlow = true;
  optionsFromPlay = false;
  useFound = true;
  return quietly('extracted_files', { install: inst.install }, false).then((there) => {
    foundFiles = there === true;
    choicesFromInstall();
    show('files');
  });
}

// ---- Moving the saves ------------------------------------------------------------------------------------

const moveDialog = document.getElementById('move-dlg');
let moveTo = null;

settingsScreen.querySelectorAll('[data-saves-to]').forEach((radio) => radio.addEventListener('click', () => {
  const to = radio.dataset.savesTo;
  if (to === (inst.saves === 'appdata' ? 'appdata' : 'install')) return;
  moveTo = to;
  document.getElementById('move-text').textContent = to === 'appdata'
    ? 'Your saves and settings move to ' + SAVES_PLACE + '. They stay there if the game folder is deleted.'
    : 'Your saves and settings move into the game folder, next to the game.';
  openPopup(moveDialog);
}));

document.getElementById('move-yes').addEventListener('click', () => {
  closePopup(moveDialog);
  return invoke('move_saves', { install: inst.install, to: moveTo }).then(() => {
    inst.saves = moveTo;
    return saveInst();
  }, (error) => popup("Saves weren't moved", errorText(error))).then(() => drawSettings());
});

// ---- Uninstall ---------------------------------------------------------------------------------------------

const uninstallDialog = document.getElementById('uninstall-dlg');
const UNINSTALL_TICKS = [['uninstall-saves', 'saves', true], ['uninstall-shots', 'shots', true], ['uninstall-mods', 'mods', false]];

function sizeWords(bytes) {
  return Number(bytes) > 0 ? '(' + gb(bytes) + ')' : '(empty)';
}

function openUninstall() {
  const install = inst.install;
  return invoke('uninstall_info', { install, saves: inst.saves }).then((info) => {
    document.getElementById('uninstall-text').replaceChildren(
      'Deletes the game files and the build (' + gb(info.game) + ') from ', pathText(install), '.');
    UNINSTALL_TICKS.forEach(([id, field, on]) => {
      const tick = document.getElementById(id);
      setTick(tick, on);
      tick.querySelector('.size').textContent = sizeWords(info[field]);
    });
    const launcher = document.getElementById('uninstall-launcher');
    launcher.hidden = info.launcher !== true;
    setTick(launcher, info.launcher === true);
    document.getElementById('uninstall-yes').disabled = false;
    openPopup(uninstallDialog, document.getElementById('uninstall-no'));
  }, () => {});
}

UNINSTALL_TICKS.concat([['uninstall-launcher']]).forEach(([id]) => {
  const tick = document.getElementById(id);
  tick.addEventListener('click', () => setTick(tick, !ticked(tick)));
});

function uninstalled() {
  inst = null;
  syncSettingsButton();
  document.getElementById('game-version').textContent = 'ORVEX Recomp · not built yet';
  show('home');
}

document.getElementById('uninstall-yes').addEventListener('click', () => {
  const button = document.getElementById('uninstall-yes');
  button.disabled = true;
  const launcher = document.getElementById('uninstall-launcher');
  const args = {
    install: inst.install,
    saves: inst.saves,
    keepSaves: ticked(document.getElementById('uninstall-saves')),
    keepShots: ticked(document.getElementById('uninstall-shots')),
    keepMods: ticked(document.getElementById('uninstall-mods')),
    launcher: !launcher.hidden && ticked(launcher),
  };
  return invoke('uninstall', args).then(() => {
    closePopup(uninstallDialog);
    uninstalled();
  }, (error) => {
    closePopup(uninstallDialog);
    // A failure after the game's files went leaves no install to show.
    return quietly('uninstall_info', { install: args.install, saves: args.saves }, null).then((info) => {
      if (info && Number(info.game) === 0) uninstalled();
      popup("Couldn't uninstall", errorText(error));
    });
  });
});

// ---- Help ------------------------------------------------------------------------------------------------

function showHelp() {
  const from = currentScreen();
  if (from === 'help' || buildRunning) return;
  helpFrom = from;
  show('help');
  document.getElementById('help-logs').disabled = !inst;
  const fullTexts = document.getElementById('help-licences');
  return quietly('licences_folder', { open: false }, false).then((there) => { fullTexts.hidden = there !== true; });
}

document.getElementById('help-back').addEventListener('click', () => show(helpFrom));
document.getElementById('help-logs').addEventListener('click', () => openFolder('logs'));
document.getElementById('help-reports').addEventListener('click', () => openFolder('reports'));
document.getElementById('help-licences').addEventListener('click', () => {
  invoke('licences_folder', { open: true }).catch((error) => popup('Could not open the folder', errorText(error)));
});
document.getElementById('help-report').addEventListener('click', () => { if (inst) openReportForm(null); });

// ---- Cheats ----------------------------------------------------------------------------------------------

const CHEAT_POLL_MS = 2000;
const cheatSwitches = Array.from(document.querySelectorAll('[data-cheat]'));
let cheatsLocked = false;
let cheatsPoll = null;

function cheatsArgs() {
  return { install: inst ? inst.install : '', saves: inst ? inst.saves : 'install' };
}

function drawCheats(reply) {
  const on = reply && Array.isArray(reply.on) ? reply.on : [];
  cheatsLocked = !!(reply && reply.running === true);
  cheatSwitches.forEach((button) => {
    button.setAttribute('aria-checked', on.includes(button.dataset.cheat) ? 'true' : 'false');
    button.disabled = cheatsLocked;
  });
  let note = '';
  if (cheatsLocked) note = 'The game is running: close it to change these';
  else if (inst && inst.cheats === false) note = 'The Cheats page is off in Settings: no cheat works until it is on';
  document.getElementById('cheats-note').textContent = note;
}

function readCheats() {
  return quietly('game_cheats', cheatsArgs(), { running: false, on: [] }).then(drawCheats);
}

function showCheats() {
  show('cheats');
  return readCheats();
}

// The poll runs while the screen shows: a game started outside the launcher
// locks the switches too.
function pollCheats() {
  invoke('game_cheats', cheatsArgs()).then((reply) => {
    if (currentScreen() === 'cheats' && !!(reply && reply.running === true) !== cheatsLocked) drawCheats(reply);
  }, () => {});
}

function cheatsShown(on) {
  cheatsPoll = keepRunning(cheatsPoll, on, pollCheats, CHEAT_POLL_MS);
}

cheatSwitches.forEach((button) => button.addEventListener('click', () => {
  const on = button.getAttribute('aria-checked') !== 'true';
  invoke('set_game_cheat', Object.assign(cheatsArgs(), { key: button.dataset.cheat, on }))
    .then(() => button.setAttribute('aria-checked', on ? 'true' : 'false'), (error) => {
      popup('Cheats', errorText(error));
      readCheats();
    });
}));
document.getElementById('cheats-back').addEventListener('click', () => showSettings());

// ---- Report form --------------------------------------------------------------------------------------------

const REPORT_KINDS = ['Graphics', 'Slow or stutters', 'Sound', 'Controls', 'Game got stuck', 'Game closed',
  'Build or launcher', 'Other'];
const REPORT_OFTENS = ['Every time', 'Sometimes', 'Once'];
const REPORT_TEXT_MAX = 4000;
const report = { page: 1, kind: '', often: '', crash: null, zip: '', sent: false };
const reportDialog = document.getElementById('report-dlg');
const reportText = document.getElementById('report-text');
const reportTicks = {
  log: document.getElementById('report-log'),
  save: document.getElementById('report-save-tick'),
  buildLog: document.getElementById('report-buildlog'),
};

function ticked(button) {
  return button.getAttribute('aria-checked') === 'true';
}

function setTick(button, on) {
  button.setAttribute('aria-checked', on ? 'true' : 'false');
}

Object.values(reportTicks).forEach((button) => button.addEventListener('click', () => setTick(button, !ticked(button))));

function makePills(holder, choices, field) {
  holder.replaceChildren(...choices.map((choice) => {
    const pill = document.createElement('button');
    pill.type = 'button';
    pill.className = 'pill';
    pill.textContent = choice;
    pill.setAttribute('aria-pressed', 'false');
    pill.addEventListener('click', () => chooseReport(field, report[field] === choice ? '' : choice));
    return pill;
  }));
}

function drawPills() {
  [['report-kinds', 'kind'], ['report-oftens', 'often']].forEach(([id, field]) => {
    document.getElementById(id).querySelectorAll('.pill').forEach((pill) => {
      pill.setAttribute('aria-pressed', pill.textContent === report[field] ? 'true' : 'false');
    });
  });
}

function chooseReport(field, choice) {
  report[field] = choice;
  if (field === 'kind') setTick(reportTicks.buildLog, choice === 'Build or launcher');
  drawPills();
}

makePills(document.getElementById('report-kinds'), REPORT_KINDS, 'kind');
makePills(document.getElementById('report-oftens'), REPORT_OFTENS, 'often');

// Where the saved zip is, the way this system writes a path.
function reportZipShown(zip) {
  const name = String(zip).split(/[\\/]/).pop();
  return 'reports' + (LINUX ? '/' : '\\') + name;
}

function drawReport() {
  const page = report.page;
  reportDialog.querySelectorAll('[data-report-page]').forEach((part) => {
    part.hidden = Number(part.dataset.reportPage) !== page;
  });
  document.getElementById('report-step').textContent = page < 3 ? page + ' of 2' : '';
  const left = document.getElementById('report-left');
  const middle = document.getElementById('report-middle');
  const right = document.getElementById('report-right');
  left.textContent = ['Cancel', 'Back', 'Show the zip'][page - 1];
  middle.hidden = page === 1;
  if (page === 2) middle.textContent = 'Save only';
  if (page === 3) middle.textContent = report.sent ? 'Open GitHub again' : 'Open GitHub';
  right.textContent = ['Next', 'Send to GitHub', 'Done'][page - 1];
  document.getElementById('report-tray').classList.toggle('done-tray', page === 3);
  if (page === 3) {
    document.getElementById('report-zip').textContent = reportZipShown(report.zip);
    document.getElementById('report-sent').textContent = report.sent
      ? 'GitHub opened in your browser with your answers filled in.'
      : 'Open GitHub to post it, or share the zip another way.';
  }
}

function reportForm() {
  const crash = report.crash;
  const crashLog = crash && typeof crash.log === 'string' && crash.log !== '' ? crash.log : null;
  return {
    kind: report.kind,
    often: report.often,
    text: reportText.value.slice(0, REPORT_TEXT_MAX).trim(),
    log: ticked(reportTicks.log),
    save: ticked(reportTicks.save),
    buildLog: ticked(reportTicks.buildLog),
    crashLog,
    crashCode: crash && Number.isInteger(crash.code) ? crash.code : null,
  };
}

function reportInstall() {
  return inst ? inst.install : options.install;
}

function reportSave(send) {
  const args = { install: reportInstall(), saves: inst ? inst.saves : 'install', form: reportForm(), send };
  return invoke('save_report', args).then((zip) => {
    report.zip = String(zip);
    report.sent = !!send;
    report.page = 3;
    drawReport();
  }, (error) => {
    closePopup(reportDialog);
    popup('Something went wrong', errorText(error));
  });
}

// crash: null, or the crash payload {code, log} of the game that closed.
function openReportForm(crash) {
  Object.assign(report, { page: 1, kind: crash ? 'Game closed' : '', often: '', crash: crash || null, zip: '', sent: false });
  reportText.value = '';
  setTick(reportTicks.log, true);
  setTick(reportTicks.save, true);
  setTick(reportTicks.buildLog, false);
  document.getElementById('report-log-name').textContent = crash ? "This play's log and settings" : 'Game log and settings';
  drawPills();
  drawReport();
  openPopup(reportDialog, reportText);
}

document.getElementById('report-left').addEventListener('click', () => {
  if (report.page === 1) closePopup(reportDialog);
  else if (report.page === 2) {
    report.page = 1;
    drawReport();
  } else {
    invoke('show_report', { install: reportInstall(), zip: report.zip })
      .catch((error) => popup('Something went wrong', errorText(error)));
  }
});
document.getElementById('report-middle').addEventListener('click', () => {
  if (report.page === 2) {
    reportSave(false);
    return;
  }
  invoke('open_report_github', { install: reportInstall(), form: reportForm() }).catch(() => {});
  report.sent = true;
  drawReport();
});
document.getElementById('report-right').addEventListener('click', () => {
  if (report.page === 1) {
    report.page = 2;
    drawReport();
  } else if (report.page === 2) reportSave(true);
  else closePopup(reportDialog);
});

// ---- Load -------------------------------------------------------------------------------------------------

// The events, registered once. The build screen and the Ready screen draw
// the build's progress and the game's comings and goings.
const EVENTS = {
  ...BUILD_EVENTS,
  'build-events': onBuildEvents,
  played: () => onPlayed(),
  'game-theme': (payload) => { if (typeof payload === 'string') gameTheme(payload); },
  'game-crashed': (payload) => onCrashed(payload),
};
Object.entries(EVENTS).forEach(([name, handler]) => listen(name, handler));
document.addEventListener('visibilitychange', syncTimers);

applyOs();
startSlideshow();
showLauncherVersion();
quietly('builder_bundled', undefined, false).then((answer) => { bundled = answer === true; });
askHomeFolder();
renderFields();
const started = startUp();
