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

// ---- Update offers ----------------------------------------------------------------------------------------

const updateDialog = document.getElementById('update-dlg');
const updateYes = document.getElementById('update-yes');
const updateLater = document.getElementById('update-later');
// Offers put off with "Later" during this run, by key ("rebuild 1.2", "launcher 1.7", "game 1.3").
const laterFor = new Set();
let updatesFor = null;
let offerShown = null;
let downloading = null;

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
  document.getElementById('update-text').textContent = text;
  renderNotes(notes);
  updateYes.textContent = action;
  updateYes.disabled = false;
  updateLater.disabled = false;
  openPopup(updateDialog);
  updateYes.focus();
  return true;
}

function offerBusy(label) {
  updateYes.disabled = true;
  updateLater.disabled = true;
  updateYes.textContent = label;
}

function offerFailed(title, error) {
  downloading = null;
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
      setupCall('choicesFromInstall');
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
        return showUpdates(updatesFor);
      }, (error) => offerFailed('Game update', error));
    }, game.notes);
}

function launcherText(launcher) {
  const version = String(launcher.version);
  if (LINUX) {
    return 'A new launcher is out. Download ORVEX-Recomp-Launcher-' + version
      + '-x86_64.AppImage, make it executable and use it instead of this one; your game and saves stay.';
  }
  if (launcher.portable) {
    return 'A new launcher is out. Download ORVEX-Recomp-Launcher-' + version
      + '-portable.zip and unpack it over this folder; your game and saves stay.';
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

function selectGameZip() {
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
  prev.disabled = page === 1;
  next.disabled = page === SETTINGS_PAGES.length;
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

function setRadios(name, value) {
  settingsScreen.querySelectorAll('[data-' + name + ']').forEach((radio) => {
    radio.setAttribute('aria-checked', radio.dataset[name] === value ? 'true' : 'false');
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
  const folder = document.getElementById('set-folder');
  folder.textContent = inst.install;
  folder.title = inst.install;
  setRadios('saves', inst.saves === 'appdata' ? 'appdata' : 'install');
  setRadios('onplay', typeof inst.onPlay === 'string' && inst.onPlay ? inst.onPlay : 'hide');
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
    const reclaimable = Number(info && info.reclaimable) || 0;
    const free = document.getElementById('set-free');
    free.disabled = reclaimable <= RECLAIM_SHOWN;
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
document.getElementById('set-free').addEventListener('click', () => setupCall('openFreeSpace', () => drawSettings()));
document.getElementById('set-change').addEventListener('click', () => changeDownloads());
document.getElementById('settings-rebuild').addEventListener('click', () => rebuildFromSettings());
document.getElementById('settings-uninstall').addEventListener('click', () => openUninstall());

// The setup and Ready screens' helpers, called by name where those screens provide them.
function setupCall(name, ...args) {
  const helper = window[name];
  return typeof helper === 'function' ? helper(...args) : undefined;
}

// Downloads "Change": Options for this install; its Back returns here.
function changeDownloads() {
  optionsFromPlay = true;
  setupCall('choicesFromInstall');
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
    setupCall('choicesFromInstall');
    renderFields();
    show('files');
  });
}

// ---- Moving the saves ------------------------------------------------------------------------------------

const moveDialog = document.getElementById('move-dlg');
let moveTo = null;

settingsScreen.querySelectorAll('[data-saves]').forEach((radio) => radio.addEventListener('click', () => {
  const to = radio.dataset.saves;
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
    document.getElementById('uninstall-text').textContent =
      'Deletes the game files and the build (' + gb(info.game) + ') from ' + install + '.';
    UNINSTALL_TICKS.forEach(([id, field, on]) => {
      const tick = document.getElementById(id);
      setTick(tick, on);
      tick.querySelector('.size').textContent = sizeWords(info[field]);
    });
    const launcher = document.getElementById('uninstall-launcher');
    launcher.hidden = info.launcher !== true;
    setTick(launcher, info.launcher === true);
    document.getElementById('uninstall-yes').disabled = false;
    openPopup(uninstallDialog);
    document.getElementById('uninstall-no').focus();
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

function openFolder(which) {
  const args = { install: inst ? inst.install : '', which, saves: inst ? inst.saves : 'install' };
  return invoke('open_folder', args).catch((error) => popup('Could not open the folder', errorText(error)));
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

// The poll runs for the life of the page and acts only while the screen shows;
// a game started outside the launcher locks the switches too.
setInterval(() => {
  if (currentScreen() !== 'cheats') return;
  invoke('game_cheats', cheatsArgs()).then((reply) => {
    if (currentScreen() === 'cheats' && !!(reply && reply.running === true) !== cheatsLocked) drawCheats(reply);
  }, () => {});
}, CHEAT_POLL_MS);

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
  openPopup(reportDialog);
  reportText.focus();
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
