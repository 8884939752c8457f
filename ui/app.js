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
  homeShown(name === 'home');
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

function openPopup(dialog) {
  if (!dialog.open) dialog.showModal();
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
  openPopup(dialog);
  document.getElementById('soon-ok').focus();
}

document.getElementById('soon-ok').addEventListener('click', () => closePopup(document.getElementById('soon')));

// ---- Title strip and header ------------------------------------------------------------

document.getElementById('win-min').addEventListener('click', () => windowCall('minimise'));
document.getElementById('win-close').addEventListener('click', () => windowCall('close'));
document.getElementById('btn-github').addEventListener('click', () => {
  invoke('open_project_page').catch((error) => popup('Could not open the page', errorText(error)));
});

function showHelp() {
  const from = currentScreen();
  if (from === 'help' || buildRunning) return;
  helpFrom = from;
  show('help');
}

document.getElementById('btn-help').addEventListener('click', showHelp);
document.getElementById('help-back').addEventListener('click', () => show(helpFrom));

// The full Settings pages with an install, the short page before one.
function showSettings() {
  show('settings');
}

document.getElementById('btn-settings').addEventListener('click', showSettings);
document.getElementById('settings-back').addEventListener('click', () => (inst ? openReady() : show('home')));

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

// Called by show(): the timer runs only while Home shows.
function homeShown(on) {
  if (on && slides.timer === null) restartSlideTimer();
  if (!on && slides.timer !== null) {
    clearInterval(slides.timer);
    slides.timer = null;
  }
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
  if (currentScreen() === 'home') restartSlideTimer();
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
    if (!options.install) options.install = defaultInstallFolder();
  });
}

function renderFields() {}

function runCheck() {
  show('check');
  return invoke('check_game', { req: { mode, paths: Object.assign({}, chosen[mode]) } }).catch(() => []);
}

// The first load asks for the graphics card; DLSS follows an RTX card.
function loadOptions() {
  if (optionsLoaded) return Promise.resolve();
  optionsLoaded = true;
  return quietly('gpu_names', undefined, []).then((names) => {
    const list = Array.isArray(names) ? names.map(String) : [];
    const nvidia = list.find((name) => /nvidia/i.test(name));
    rtx = !!nvidia && /rtx/i.test(nvidia);
    options.dlss = rtx;
  });
}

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

// ---- Build (the build screen fills this in) ----------------------------------------------------

function buildPlan() {
  return {
    mode,
    paths: Object.assign({}, chosen[mode]),
    install: options.install,
    fsr: options.fsr,
    dlss: options.dlss && rtx,
    saves: options.saves,
    fresh: freshFiles,
  };
}

function startBuild(kind) {
  build = { steps: [], started: Date.now(), kind: kind || (build ? build.kind : 'first') };
  show('build');
  setBuildRunning(true);
  return invoke('start_build', { plan: buildPlan() }).catch((error) => buildFinished({ ok: false, message: errorText(error) }));
}

function buildFinished(done) {
  setBuildRunning(false);
  if (done && !done.ok) document.getElementById('build-lead').textContent = String(done.message);
}

// ---- The setup screens' buttons --------------------------------------------------------------------

document.getElementById('files-back').addEventListener('click', () => (rebuildFlow ? showSettings() : show('home')));
document.getElementById('files-next').addEventListener('click', () => runCheck());
document.getElementById('check-next').addEventListener('click', () => {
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
  startBuild(optionsFromPlay || rebuildFlow ? 'rebuild' : 'first');
  rebuildFlow = false;
});

// ---- Ready (the Ready screen fills this in) ----------------------------------------------------

function openReady() {
  show('ready');
  return Promise.resolve();
}

// The folder to use, after asking about a backslash in its name.
function fixSlashFolder(install) {
  return Promise.resolve(install);
}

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
  openPopup(welcome);
  document.getElementById('welcome-enter').focus();
}

// ---- Update offers (the offer popup fills this in) ------------------------------------------------

let updatesFor = null;

function updatePopupOpen() {
  return document.getElementById('update-dlg').open;
}

// The launcher-only query of a first run: the offered launcher, or nothing.
function newerLauncher() {
  return quietly('check_updates', { install: options.install || '', built: '' }, null)
    .then((reply) => (reply && reply.launcher ? reply.launcher : null));
}

function offerLauncher(launcher) {
  document.getElementById('update-title').textContent = 'Launcher update';
  const body = document.getElementById('update-body');
  const line = document.createElement('p');
  line.textContent = 'Launcher ' + String(launcher.version) + ' is ready to install.';
  body.replaceChildren(line);
  openPopup(document.getElementById('update-dlg'));
}

function showLauncherOffer(launcher) {
  if (!launcher || inst || updatePopupOpen() || currentScreen() === 'build') return;
  updatesFor = null;
  offerLauncher(launcher);
}

document.getElementById('update-later').addEventListener('click', () => closePopup(document.getElementById('update-dlg')));

// ---- Straight into the game -----------------------------------------------------------------------

const UPDATE_WAIT_MS = 3000;

// The corner card's text: the game part first, then the launcher part.
function updateNotice(reply) {
  const parts = [];
  if (reply && reply.game && reply.game.version) parts.push('Game ' + reply.game.version);
  else if (reply && reply.rebuild && reply.rebuild.version) parts.push('Game ' + reply.rebuild.version);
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
  return {
    install: state.install,
    mods: state.mods !== false,
    showLog: state.showLog === true,
    onPlay: 'hide',
    controlsHint: state.controlsHint !== false,
    cheats: state.cheats !== false,
    theme: themeIdShown(),
    disabledMods: Array.isArray(state.disabledMods) ? state.disabledMods : [],
    updateNotice: notice,
  };
}

function straightToGame() {
  const state = inst;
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
      else show('cheats');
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

// ---- Load -------------------------------------------------------------------------------------------------

// The nine events, registered once. The build screen and the Ready screen draw
// the build's progress and the game's comings and goings.
const EVENTS = {
  'build-steps': () => {},
  'build-step': () => {},
  'build-progress': () => {},
  'build-file': () => {},
  'build-log': () => {},
  'build-done': (payload) => buildFinished(payload || {}),
  played: () => {},
  'game-theme': (payload) => { if (typeof payload === 'string') gameTheme(payload); },
  'game-crashed': () => {},
};
Object.entries(EVENTS).forEach(([name, handler]) => listen(name, handler));

applyOs();
startSlideshow();
showLauncherVersion();
quietly('builder_bundled', undefined, false).then((answer) => { bundled = answer === true; });
askHomeFolder();
renderFields();
const started = startUp();
