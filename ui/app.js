'use strict';
// The page: the frame (title strip, header, status bar) and the bridge to the launcher.

const shellApi = window.__ORVEX__ || null;

// One way to call the launcher; without the shell (the page opened on its own) nothing answers.
function invoke(cmd, args) {
  if (!shellApi) return Promise.reject(new Error('no launcher'));
  return args === undefined ? shellApi.invoke(cmd) : shellApi.invoke(cmd, args);
}

// ---- System words ----------------------------------------------------------

const DETECTED_LINUX = typeof window.__ORVEX_OS === 'string'
  ? window.__ORVEX_OS === 'linux'
  : /Linux/.test(navigator.userAgent) && !/Windows|Android/.test(navigator.userAgent);
let LINUX = DETECTED_LINUX;

function applyOs() {
  document.documentElement.classList.toggle('os-linux', LINUX);
}

// ---- Keyboard focus ring ---------------------------------------------------

document.addEventListener('pointerdown', () => document.body.classList.add('pointer'), true);
document.addEventListener('keydown', () => document.body.classList.remove('pointer'), true);

// ---- Title strip and header -------------------------------------------------

document.getElementById('win-min').addEventListener('click', () => {
  if (shellApi) shellApi.window.minimise().catch(() => {});
});
document.getElementById('win-close').addEventListener('click', () => {
  if (shellApi) shellApi.window.close().catch(() => {});
});
document.getElementById('btn-github').addEventListener('click', () => {
  invoke('open_project_page').catch(() => {});
});

// ---- Status bar -------------------------------------------------------------

function showLauncherVersion() {
  const line = document.getElementById('launcher-version');
  invoke('launcher_version')
    .then((version) => { line.textContent = 'Launcher ' + version; })
    .catch(() => {});
}

applyOs();
showLauncherVersion();
applyTheme(themeAt);
