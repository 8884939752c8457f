'use strict';
// Themes: the list, the style element that carries the chosen theme's tokens,
// and applying one. The native side lists and reads the theme files.

const THEMES = [
  { id: 'recomp', name: 'ORVEX Recomp', dots: ['oklch(80% 0.12 85)', 'oklch(27% 0.09 295)'] },
];
let themeAt = 0;

function themeStyle() {
  return document.getElementById('theme-css');
}

// Replaces the theme text of the nonced style element; styles are never added any other way.
function setThemeCss(css) {
  const style = themeStyle();
  if (style) style.textContent = css;
}

function refreshThemes() {
  return Promise.resolve(THEMES);
}

function applyTheme(i) {
  themeAt = ((i % THEMES.length) + THEMES.length) % THEMES.length;
  setThemeCss('');
}
