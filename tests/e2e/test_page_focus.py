"""Keyboard focus with the real keys: a redraw, a control that turns disabled and a
popup that opens keep the focus where the player is, popups are no Tab stops, and
every focus ring is drawn whole (inside everything that clips it)."""
import json
import os

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import save_state, wait_until
from page_tools import chooser_answers, click
from test_page_sizes import an_install, emit, run

# The focused control, named by its id, else its data-focus name, else its text.
FOCUSED = """const e = document.activeElement;
return e === document.body || !e ? 'body' : e.id || e.dataset.focus || e.tagName.toLowerCase() + ':' + e.textContent.trim();"""

# What is wrong with the focused control's ring: not drawn, or cut by the window or by an
# ancestor that clips its content.
RING_FAULTS = """const e = document.activeElement;
const style = getComputedStyle(e);
if (style.outlineStyle === 'none' || parseFloat(style.outlineWidth) === 0) return ['no ring'];
const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
const r = e.getBoundingClientRect();
const ring = {left: r.left - reach, top: r.top - reach, right: r.right + reach, bottom: r.bottom + reach};
const faults = [];
const inside = (box, name, x, y) => {
  if (x && (ring.left < box.left - 0.5 || ring.right > box.right + 0.5)) faults.push('cut at the sides by ' + name);
  if (y && (ring.top < box.top - 0.5 || ring.bottom > box.bottom + 0.5)) faults.push('cut at the top or bottom by ' + name);
};
inside({left: 0, top: 0, right: innerWidth, bottom: innerHeight}, 'the window', true, true);
for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
  const s = getComputedStyle(a);
  const x = s.overflowX !== 'visible', y = s.overflowY !== 'visible';
  if (!x && !y) continue;
  const box = a.getBoundingClientRect();
  const edges = {left: box.left + a.clientLeft, top: box.top + a.clientTop};
  edges.right = edges.left + a.clientWidth;
  edges.bottom = edges.top + a.clientHeight;
  inside(edges, a.tagName.toLowerCase() + (a.id ? '#' + a.id : '.' + a.className), x, y);
}
return faults;"""


def press(launcher, *keys):
    ActionChains(launcher.driver).send_keys(*keys).perform()


def focused(launcher):
    return launcher.js(FOCUSED)


def tab_round(launcher, limit=80):
    """Tabs from the focused control until it comes back; each stop with its ring's faults."""
    first = focused(launcher)
    stops = []
    for _ in range(limit):
        press(launcher, Keys.TAB)
        now = focused(launcher)
        stops.append((now, launcher.js(RING_FAULTS)))
        if now == first:
            return stops
    raise AssertionError("the focus never came back to %s: %s" % (first, [s for s, _ in stops]))


def focus(launcher, script):
    """Puts the focus where the player would have tabbed to (the script finds the control)."""
    launcher.js("(" + script + ").focus()")


# ---- A redraw ------------------------------------------------------------------

def test_browse_and_the_mode_cards_keep_the_focus_when_the_rows_are_drawn_again(start, home):
    answers = chooser_answers(home, "/dumps/base.nsp")
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "files", "ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.started()
    focus(launcher, "document.querySelector('[data-field=base] button')")
    press(launcher, Keys.ENTER)
    launcher.until("return chosen.files.base === '/dumps/base.nsp'", "the chosen base game")
    launcher.until("return document.querySelector('[data-field=base] input').value", "the rows drawn again")
    assert focused(launcher) == "browse-base"
    press(launcher, Keys.TAB)
    assert launcher.js("return document.activeElement === document.querySelector('[data-field=update] input')")

    focus(launcher, "document.querySelector('[data-mode=folders]')")
    press(launcher, Keys.SPACE)
    launcher.until("return mode === 'folders'", "the extracted folders")
    assert focused(launcher) == "mode-folders"
    assert launcher.js("return document.activeElement.getAttribute('aria-checked')") == "true"


# ---- A control turning disabled ----------------------------------------------------

def ready_with_an_install(start, home):
    an_install(home)
    launcher = start()
    launcher.started()
    launcher.until("return currentScreen() === 'ready' && modsInfo !== null", "the Ready screen")
    return launcher


@pytest.mark.parametrize("tab", ["mods", "dlc"])
def test_refresh_hands_the_focus_beside_it_while_it_turns_and_takes_it_back(start, home, tab):
    launcher = ready_with_an_install(start, home)
    click(launcher, "tab-" + tab)
    button = tab + "-refresh"
    # Every focus the page gives while the button turns, with whether it was disabled then.
    launcher.js("""const button = document.getElementById(arguments[0]);
        window.__handed = [];
        document.addEventListener('focusin', (e) => __handed.push([e.target.textContent.trim(), button.disabled]));""",
                button)
    infos = len(launcher.calls("install_info"))
    focus(launcher, "document.getElementById('%s')" % button)
    press(launcher, Keys.ENTER)
    wait_until(lambda: len(launcher.calls("install_info")) > infos, "the refresh to ask")
    launcher.until("const b = document.getElementById(arguments[0]); return !b.disabled && !b.classList.contains('turning')",
                   "the refresh to end", button)
    assert launcher.js("return __handed") == [["Refresh", False], ["Open folder", False], ["Refresh", False]]
    assert focused(launcher) == button
    press(launcher, Keys.TAB)
    assert launcher.js("return document.activeElement.dataset.open") == tab


def test_freeing_space_hands_the_focus_from_the_row_it_disables(start, home):
    install = an_install(home)
    deps = os.path.join(install, "work", "deps")
    os.makedirs(deps)
    with open(os.path.join(deps, "toolchain.bin"), "wb") as f:
        f.truncate(2 * 1024 ** 3)  # sparse: counted by its length
    launcher = start()
    launcher.started()
    launcher.until("return currentScreen() === 'ready' && !document.getElementById('free-row').disabled",
                   "the Ready screen with space to free")
    focus(launcher, "document.getElementById('free-row')")
    press(launcher, Keys.ENTER)
    launcher.until("return document.getElementById('free').open", "the free-space popup")
    assert focused(launcher) == "button:Cancel"
    press(launcher, Keys.TAB, Keys.ENTER)
    launcher.until("return document.getElementById('free-row').disabled", "the space freed")
    assert launcher.js("return document.activeElement.dataset.open") == "logs"


def test_the_pager_hands_the_focus_to_the_other_arrow_at_either_end(start, home):
    an_install(home)
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    launcher.until("return currentScreen() === 'settings'", "Settings")
    focus(launcher, "document.getElementById('settings-next')")
    press(launcher, Keys.ENTER)
    press(launcher, Keys.ENTER)
    assert launcher.js("return settingsPageShown()") == 3
    assert focused(launcher) == "settings-prev"
    press(launcher, Keys.ENTER)
    press(launcher, Keys.ENTER)
    assert launcher.js("return settingsPageShown()") == 1
    assert focused(launcher) == "settings-next"
    # Tab goes on into the page shown, not back to the window's own buttons.
    press(launcher, Keys.TAB)
    assert launcher.js("return !!document.activeElement.closest('[data-settings-page=\"1\"]')")


# ---- Popups ---------------------------------------------------------------------------

LONG = "/home/player/Games/ORVEX Recomp"
# Each popup, the page's own way of opening it, and the control that takes the focus.
POPUPS = [
    ("welcome", "openWelcome()", "welcome-enter"),
    ("soon", "popup('No game found there', 'Nothing in %s.')" % LONG, "soon-ok"),
    ("stop", "openPopup(document.getElementById('stop'))", "button:Keep building"),
    ("newfolder-dlg", "confirmNewFolder(%s)" % json.dumps(LONG + " 2"), "button:Cancel"),
    ("free", "openFreeSpace()", "button:Cancel"),
    ("originals-dlg", "document.getElementById('offer-delete').click()", "button:Cancel"),
    ("crash-dlg", None, "crash-report"),
    ("report-dlg", "openReportForm(null)", "report-text"),
    ("uninstall-dlg", "showSettings(); document.getElementById('settings-uninstall').click()", "uninstall-no"),
    ("move-dlg", "showSettings(); settingsPage(2); document.querySelector('[data-saves-to=appdata]').click()",
     "button:Cancel"),
    ("update-dlg", "askUpdate('game 9.9.9', 'Game update 9.9.9', 'A new version.', 'Update', () => {}, '')",
     "update-yes"),
]


def test_a_popup_focuses_its_control_is_no_tab_stop_and_its_rings_are_whole(start, home):
    launcher = ready_with_an_install(start, home)
    # The Ready screen's own offers are settled: no late answer closes the update popup.
    launcher.until("return updatesFor !== null", "the Ready screen's update check")
    seen = {}
    for dialog, script, first in POPUPS:
        if script is None:
            emit(launcher, "game-crashed", {"code": 139, "log": ""})
        else:
            launcher.js("Promise.resolve().then(() => { %s; })" % script)
        launcher.until("return document.getElementById(arguments[0]).open", dialog + " to open", dialog)
        launcher.until("return document.activeElement !== document.body", dialog + " to take the focus")
        stops = tab_round(launcher)
        seen[dialog] = (stops[-1][0], [stop for stop, _ in stops if stop == dialog],
                        [(stop, faults) for stop, faults in stops if faults])
        run(launcher, "document.querySelectorAll('dialog[open]').forEach((d) => d.close())")
    assert seen == {dialog: (first, [], []) for dialog, _, first in POPUPS}


# ---- Whole rings on the screens ----------------------------------------------------------

def test_every_ring_on_the_screens_is_whole(start, home):
    launcher = ready_with_an_install(start, home)
    faults = []
    views = [("ready-overview", "showTab('overview')"), ("ready-mods", "showTab('mods')"),
             ("ready-dlc", "showTab('dlc')"), ("settings-1", "return showSettings()"),
             ("settings-2", "settingsPage(2)"), ("settings-3", "settingsPage(3)"),
             ("help", "document.getElementById('btn-help').click()"), ("home", "show('home')"),
             ("files", "show('files')"), ("options", "show('options'); return loadOptions()")]
    for view, script in views:
        run(launcher, script)
        focus(launcher, "document.getElementById('win-min')")
        faults += ["%s %s: %s" % (view, stop, fault) for stop, found in tab_round(launcher) for fault in found]
    assert faults == []
