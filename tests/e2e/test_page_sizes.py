"""Every screen and popup at the window's first, smallest and largest sizes, on
screens smaller than the window and with the desktop's text made larger: nothing
scrolls, nothing is cut off, the buttons of the title strip, the header and the
footers lie on the screen where a click reaches them, and a screenshot of each is
kept as an artefact.

One launcher per size walks through all of them, drawn from a real install (the
stand-in game, mods that clash, screenshots) and the real commands; popups open
through the page's own functions or buttons."""
import json
import os
import struct
import zlib

import pytest

from conftest import save_state, wait_until
from page_tools import (VIEWPORT, desktops, inside, screen_box, screenshot, set_up_desktop, stand_in_game,
                        window_within_workarea, workarea)

SIZES = [(1100, 732), (900, 600), (1600, 1000)]
LONG_NAME = "a_folder_name_without_any_place_to_break_it_" * 4
LONG_PATH = "/home/player/" + LONG_NAME + "/Orvexia4-base-game.nsp"
STEPS = [{"id": "step%d" % n, "label": label, "seconds": 10, "parts": {}} for n, label in enumerate(
    ["Checking the game code", "Copying game files", "Unpacking add-ons", "Downloading upscalers",
     "Preparing the compiler", "Compiling", "Linking", "Checking the build"])]

# The panels meant to scroll: the build log (with the wheel, without a bar), the
# release notes (at most 240 px high) and the theme list (at most 340 px high).
SCROLLS_BY_DESIGN = ["#build-log", "#update-notes", "#theme-list"]

# The popup named by the first argument, else the screen shown, and how an element is named.
BOX = """
const box = arguments[0] ? document.getElementById(arguments[0]) : document.querySelector('main.screen:not([hidden])');
const name = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.classList.length ? '.' + Array.from(e.classList).join('.') : '');
"""

OVERFLOWS = BOX + """
const allowed = arguments[1];
const found = [];
for (const e of [document.documentElement, document.body, box, ...box.querySelectorAll('*')]) {
  if (!e.getClientRects().length || e.matches('input, textarea') || allowed.some((s) => e.matches(s))) continue;
  const style = getComputedStyle(e);
  if (style.overflowY !== 'visible' && e.scrollHeight > e.clientHeight + 1) {
    found.push(name(e) + ' is ' + e.scrollHeight + ' px high in ' + e.clientHeight);
  }
  if (style.overflowX !== 'visible' && style.textOverflow !== 'ellipsis' && e.scrollWidth > e.clientWidth + 1) {
    found.push(name(e) + ' is ' + e.scrollWidth + ' px wide in ' + e.clientWidth);
  }
}
const r = box.getBoundingClientRect();
if (r.left < 0 || r.top < 0 || r.right > innerWidth + 1 || r.bottom > innerHeight + 1) found.push(name(box) + ' leaves the window');
return found;
"""


# The buttons a player must reach: a popup's own, or around a screen the title strip's,
# the header's, the footers' and "Get started", with the status bar; each with its box
# in CSS pixels and whether a click in its middle reaches it.
CONTROLS = BOX + """
const viewport = """ + VIEWPORT + """;
const picked = arguments[0] ? Array.from(box.querySelectorAll('footer button'))
  : [...document.querySelectorAll('.titlebar button, .header button, footer.status'),
     ...box.querySelectorAll('footer button, #home-start')];
return [viewport, picked.filter((e) => e.getClientRects().length).map((e) => {
  const r = e.getBoundingClientRect();
  const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return [name(e), [r.left, r.top, r.right, r.bottom], !!hit && e.contains(hit)];
})];
"""


def png(path, colour, width=64, height=36):
    """A small real picture of one colour."""
    raw = b"".join(b"\x00" + bytes(colour) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def an_install(home):
    install = os.path.join(home, "Games", "ORVEX Recomp")
    stand_in_game(os.path.join(install, "work", "build"), [
        "version ORVEX Recomp 1.2.0 (test)",
        "print clash\\tdata/a.bin\\tenglish_patch\\tbig_font_mod\\n"])
    for mod in ("english_patch", "big_font_mod", "quiet_mod"):
        os.makedirs(os.path.join(install, "mods", "contents", mod, "romfs"))
    os.makedirs(os.path.join(install, "work", "icon"))
    png(os.path.join(install, "work", "icon", "icon.png"), (230, 180, 60), 64, 64)
    shots = os.path.join(install, "screenshots")
    os.makedirs(shots)
    for n in range(9):
        png(os.path.join(shots, "shot%02d.png" % n), (40 + 20 * n, 90, 200 - 15 * n))
    base = os.path.join(home, LONG_NAME, "Orvexia4-base-game.nsp")
    os.makedirs(os.path.dirname(base))
    with open(base, "wb") as f:
        f.write(b"\0" * 4096)
    save_state(home, install=install, mode="files", paths={"base": base, "keys": os.path.dirname(base)})
    return install


def run(launcher, script):
    """Runs page script that may return a promise, and waits for it."""
    error = launcher.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "Promise.resolve().then(() => { " + script + " }).then(() => done(null), (e) => done(String(e)));")
    assert error is None, script + ": " + error


def emit(launcher, event, payload):
    assert launcher.call("test_emit", {"event": event, "payload": json.dumps(payload)}) == ["ok", None]


def dialog_open(launcher, dialog):
    launcher.until("return document.getElementById(arguments[0]).open", dialog + " to open", dialog)


class Walk:
    """Looks at one view after another and collects what does not fit."""

    def __init__(self, launcher, size):
        self.launcher = launcher
        self.size = "%dx%d" % size
        self.faults = []
        self.window = launcher.window.geometry()
        self.workarea = workarea(launcher.display)

    def look(self, view, dialog=None):
        screenshot(self.launcher, "size-%s-%s.png" % (self.size, view))
        found = self.launcher.js(OVERFLOWS, dialog, SCROLLS_BY_DESIGN) + self.out_of_reach(dialog)
        self.faults += ["%s %s: %s" % (self.size, view, f) for f in found]

    def out_of_reach(self, dialog):
        viewport, controls = self.launcher.js(CONTROLS, dialog)
        found = []
        for name, rect, reached in controls:
            on_screen = [round(n) for n in screen_box(self.window, rect, viewport)]
            if not inside(rect, (0, 0) + tuple(viewport)):
                found.append("%s leaves the page: %s in %s" % (name, [round(n) for n in rect], viewport))
            if not inside(on_screen, self.workarea):
                found.append("%s lies at %s on the screen, outside the work area %s" % (name, on_screen, self.workarea))
            if not reached:
                found.append(name + " is out of a click's reach")
        return found

    def popup(self, view, dialog, script):
        run(self.launcher, script)
        dialog_open(self.launcher, dialog)
        self.look(view, dialog)
        run(self.launcher, "document.querySelectorAll('dialog[open]').forEach((d) => d.close())")


LAYOUT = """
const box = (s) => document.querySelector(s).getBoundingClientRect();
const tiles = Array.from(document.querySelectorAll('#recent-shots .shot')).filter((t) => t.getClientRects().length);
const log = document.getElementById('build-log');
const card = document.getElementById('build-card');
return {
  tiles: tiles.length,
  columns: new Set(tiles.map((t) => Math.round(t.getBoundingClientRect().left))).size,
  news: Math.round(box('.news').width),
  cards: [Math.round(box('.news').height), Math.round(box('#recent-card').height)],
  icon: Math.round(box('#game-icon').width),
  side: (() => { const s = document.querySelector('.ready-side'), style = getComputedStyle(s);
                 return s.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight); })(),
  iconBesideTitle: box('#game-icon').right < box('.game-title').left,
};"""


def check_ready_layout(launcher, size):
    width, height = size
    layout = launcher.js(LAYOUT)
    wide = width >= 1500
    assert (layout["tiles"], layout["columns"]) == ((8, 4) if wide else (4, 2))
    if wide:
        assert layout["news"] == 600
    short = height <= 692
    if not short:
        assert all(220 <= h <= 480 for h in layout["cards"]), layout
    # The icon: 72 px beside the title in a short window, else the page height less 552 px, at least
    # 120 px and at most the sidebar's width.
    assert (layout["icon"], layout["iconBesideTitle"]) == ((72, True) if short else
                                                         (max(120, min(layout["side"], height - 552)), False))


def walk_screens(walk, launcher, size):
    launcher.until("return document.getElementById('game-icon').complete && !document.getElementById('game-icon').hidden",
                   "the game's icon")
    check_ready_layout(launcher, size)
    for tab in ("overview", "shots", "mods", "dlc"):
        run(launcher, "showTab('%s')" % tab)
        walk.look("ready-" + tab)
    run(launcher, "showTab('overview')")
    run(launcher, "return showSettings()")
    # The update line filled in, as after "Check now" (offline here).
    run(launcher, "document.getElementById('set-check').click()")
    launcher.until("return document.getElementById('set-update-line').textContent", "the update line")
    for page in (1, 2, 3):
        run(launcher, "settingsPage(%d)" % page)
        walk.look("settings-%d" % page)
    run(launcher, "settingsPage(1); document.getElementById('theme-btn').click()")
    launcher.until("return !document.getElementById('theme-list').hidden", "the theme list")
    walk.look("settings-themes")
    run(launcher, "document.getElementById('theme-btn').click()")
    run(launcher, "return showSettingsLite()")
    walk.look("settings-short")
    run(launcher, "return showCheats()")
    walk.look("cheats")
    run(launcher, "document.getElementById('btn-help').click()")
    walk.look("help")
    run(launcher, "show('home')")
    walk.look("home")
    run(launcher, "mode = 'files'; chosen.files = {base: arguments[0]}; renderFields(); show('files')"
        .replace("arguments[0]", json.dumps(LONG_PATH)))
    walk.look("files")
    run(launcher, "return runCheck()")
    walk.look("check")
    run(launcher, "show('options'); return loadOptions()")
    walk.look("options")
    assert round(launcher.js("return document.querySelector('.options-side').getBoundingClientRect().width")) == 330
    run(launcher, "build = {steps: [], started: Date.now(), kind: 'first'}; show('build'); setBuildRunning(true);"
                  "resetBuildScreen('first')")
    emit(launcher, "build-steps", STEPS)
    emit(launcher, "build-step", {"id": "step0", "state": "done"})
    emit(launcher, "build-step", {"id": "step1", "state": "start"})
    emit(launcher, "build-file", {"kind": "count", "n": 120})
    for n in range(6):
        emit(launcher, "build-file", {"kind": "start", "key": "f%d" % n, "name": "src/game/part_%d.cpp" % n,
                                      "seconds": 20})
    emit(launcher, "build-log", ["[%02d] compiling src/game/part_%d.cpp with the usual flags" % (n, n) for n in range(80)])
    launcher.call("launcher_version")  # a round trip behind the events lets them land
    launcher.until("return document.querySelectorAll('#build-steps li').length === 8", "the build steps")
    walk.look("build")
    run(launcher, "document.getElementById('build-details').click()")
    walk.look("build-log")
    # The step list is 340 px; the log takes the rest of its card, its scrollbar hidden, and opens at its end.
    assert launcher.js("""const log = document.getElementById('build-log'), card = document.getElementById('build-card');
        return [Math.round(document.getElementById('build-steps').getBoundingClientRect().width),
                log.scrollTop + log.clientHeight >= log.scrollHeight - 1,
                Math.round(card.getBoundingClientRect().bottom - parseFloat(getComputedStyle(card).paddingBottom)
                           - parseFloat(getComputedStyle(card).borderBottomWidth) - log.getBoundingClientRect().bottom),
                log.offsetWidth - log.clientWidth, log.scrollHeight > log.clientHeight]""") == [340, True, 0, 0, True]
    run(launcher, "setBuildRunning(false); stopFilePanel(); return showReady()")


def walk_popups(walk, launcher):
    walk.popup("welcome", "welcome", "openPopup(document.getElementById('welcome'))")
    walk.popup("message", "soon", "popup('No game found there', 'Nothing to build from in ' + %s + '.')"
               % json.dumps(LONG_PATH))
    walk.popup("stop", "stop", "openPopup(document.getElementById('stop'))")
    walk.popup("newfolder", "newfolder-dlg", "confirmNewFolder(%s)" % json.dumps("/home/player/" + LONG_NAME))
    walk.popup("slashfix", "slashfix-dlg", "document.getElementById('slashfix-text').textContent = %s;"
               "openPopup(document.getElementById('slashfix-dlg'))" % json.dumps(
                   "Your game folder's name has a \\ in it, which breaks the build on Linux. Move it to "
                   + LONG_PATH + "? Nothing is deleted."))
    walk.popup("free", "free", "openFreeSpace()")
    walk.popup("originals", "originals-dlg", "document.getElementById('offer-delete').click()")
    emit(launcher, "game-crashed", {"code": 139, "log": "/home/player/" + LONG_NAME + "/logs/orvex_last.log"})
    walk.popup("crash", "crash-dlg", "")  # the game watcher's event opens it
    walk.popup("update", "update-dlg", "askUpdate('game 9.9.9', 'Game update 9.9.9', 'A new version of the game is "
               "out: 120 MB to download, then a rebuild of about 5 minutes.', 'Update', () => {}, %s)" % json.dumps(
                   "## Fixes\n" + "\n".join("- **Fix %d**: a longer line about what changed in this part" % n
                                            for n in range(14))))
    walk.popup("report-1", "report-dlg", "openReportForm(null)")
    run(launcher, "openReportForm(null); document.getElementById('report-right').click()")
    walk.look("report-2", "report-dlg")
    run(launcher, "document.getElementById('report-middle').click()")
    launcher.until("return !document.querySelector('[data-report-page=\"3\"]').hidden", "the saved report")
    walk.look("report-3", "report-dlg")
    run(launcher, "document.querySelectorAll('dialog[open]').forEach((d) => d.close()); return showSettings()")
    walk.popup("uninstall", "uninstall-dlg", "document.getElementById('settings-uninstall').click()")
    walk.popup("move", "move-dlg", "settingsPage(2); document.querySelector('[data-saves-to=appdata]').click()")


def open_ready(start, home, env):
    an_install(home)
    launcher = start(env)
    launcher.started()
    launcher.until("return currentScreen() === 'ready' && modsInfo !== null", "the Ready screen")
    wait_until(launcher.window.mapped, "the window to show")
    return launcher


def walk_all(launcher, size, name=None):
    """Every screen and popup; `size` is the page's own, in CSS pixels."""
    walk = Walk(launcher, size)
    if name:
        walk.size = name
    walk_screens(walk, launcher, size)
    walk_popups(walk, launcher)
    assert walk.faults == []


@pytest.mark.parametrize("size", SIZES, ids=["%dx%d" % s for s in SIZES])
def test_every_screen_and_popup_fits_without_scrolling(start, home, size):
    launcher = open_ready(start, home, {"ORVEX_TEST_WINDOW_SIZE": "%dx%d" % size})
    assert launcher.js("return [innerWidth, innerHeight]") == list(size)
    walk_all(launcher, size)


# Screens smaller than the window, three of them smaller than its least size: the
# window within the work area, and a page of 900 x 600 CSS pixels or more in it.
@pytest.mark.parametrize("desktop", desktops("1280x720", "1024x600", "1024x600-panel", "800x480", "1920x1080-scale2"))
def test_every_screen_and_popup_fits_a_small_screen(display, start, home, desktop):
    launcher = open_ready(start, home, set_up_desktop(display, desktop))
    assert window_within_workarea(launcher) == desktop.window
    inner = launcher.js("return [innerWidth, innerHeight]")
    assert inner == list(desktop.page) and inner[0] >= 900 and inner[1] >= 600
    walk_all(launcher, tuple(inner), "screen-" + desktop.name)


# The desktop's text scale on a 1920 x 1080 screen: the window grows by it within
# 1600 x 1000, and the page, drawn that much larger, is zoomed out only where it
# would have less than 900 x 600 CSS pixels to lay out in.
TEXT_SCALES = [(1.25, (1375, 915), 1.25), (1.5, (1600, 1000), 1.5), (2, (1600, 1000), 1.6)]

# The Ready screen's game title in CSS pixels: its size in device pixels at the usual
# text scale, where the page lays out in the window's own size.
TITLE_SIZE = "return parseFloat(getComputedStyle(document.querySelector('.game-title')).fontSize)"


@pytest.mark.parametrize("scale, window_size, least_zoom", TEXT_SCALES, ids=["%g" % s[0] for s in TEXT_SCALES])
def test_the_desktops_text_scale_makes_the_page_larger_and_it_still_fits(start, home, scale, window_size,
                                                                         least_zoom):
    launcher = open_ready(start, home, {"GDK_DPI_SCALE": str(scale)})
    assert launcher.window.geometry()[2:] == window_size
    inner = launcher.js("return [innerWidth, innerHeight]")
    assert inner[0] >= 900 and inner[1] >= 600, inner
    # Device pixels per CSS pixel: the text is drawn this much larger than at the usual scale.
    zoom = window_size[0] / inner[0]
    assert least_zoom <= zoom < scale + 0.01, zoom
    usual = launcher.js(TITLE_SIZE)
    assert usual * zoom >= usual * least_zoom > usual
    walk_all(launcher, tuple(inner), "text-%g" % scale)
