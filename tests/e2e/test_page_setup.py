"""The setup screens: Game files with its fields and chooser, Check with the real
check of the game files, and Options with its card, sizes, free space and folder."""
import os
import struct

import pytest

from conftest import save_state
from page_tools import chooser_answers, click, drawn, screenshot, scripted, stand_in_game, stand_in_programs, text
from test_page_looks import ask_for_reduced_motion
from test_page_sizes import LONG_NAME, OVERFLOWS, SCROLLS_BY_DESIGN

FIELD_TEXT = """return Array.from(document.querySelectorAll('#files-fields .field')).map((row) => [
  row.querySelector('b').textContent, row.querySelector('small').textContent,
  row.querySelector('input').value || row.querySelector('input').placeholder])"""


def files_state(launcher):
    return launcher.js(
        """const b = document.getElementById('files-next');
        return [b.getAttribute('aria-label'), b.classList.contains('not-ready'),
                document.getElementById('files-note').textContent]""")


def test_game_files_fields_and_what_is_left_per_mode(start, home):
    markup = os.path.join(home, "<img src=x>")
    answers = chooser_answers(home, "/dumps/base.nsp", markup, "/dumps/ExeFS")
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "files", "ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.started()
    assert launcher.js(FIELD_TEXT) == [
        ["Base game", "NSP or XCI, any version", "Not chosen"],
        ["Update 2.2.0", "NSP · not needed if your XCI has it", "None"],
        ["Keys folder", "Holds prod.keys", "Not chosen"],
        ["DLC folder", "Optional", "None"]]
    assert files_state(launcher) == ["Check my files (2 left)", True, "Choose the base game and the keys folder."]
    # Pressed with fields missing, it marks them and stays.
    click(launcher, "files-next")
    assert launcher.js("return currentScreen()") == "files"
    assert launcher.js("return Array.from(document.querySelectorAll('.field.missing')).map((r) => r.dataset.field)") == [
        "base", "keys"]
    assert not launcher.calls("check_game")

    launcher.driver.find_element("css selector", "[data-field=base] button").click()
    launcher.until("return chosen.files.base === '/dumps/base.nsp'", "the base game")
    assert files_state(launcher) == ["Check my files (1 left)", True, "Choose the keys folder."]
    launcher.driver.find_element("css selector", "[data-field=keys] button").click()
    launcher.until("return !!chosen.files.keys", "the keys folder")
    # A folder named with markup is shown as text.
    assert launcher.js("return document.querySelector('[data-field=keys] input').value") == markup
    assert launcher.js("return document.querySelectorAll('#files-fields img').length") == 0
    assert files_state(launcher) == [None, False, "An NSP also needs title.keys in the keys folder."]
    dialogs = [c["args"] for c in launcher.calls("dialog")]
    assert dialogs[0] == {"title": "Base game", "directory": False, "multiple": False,
                          "filters": [{"name": "NSP or XCI", "extensions": ["nsp", "xci"]}]}
    assert dialogs[1] == {"title": "Keys folder", "directory": True, "multiple": False}

    launcher.driver.find_element("css selector", "[data-mode=folders]").click()
    assert launcher.js(FIELD_TEXT) == [
        ["ExeFS folder", "Has main and sdk", "Not chosen"],
        ["RomFS folder", "Update applied", "Not chosen"],
        ["DLC folder", "Optional", "None"],
        ["Keys folder", "Optional · for the Quorlin Upgrade Pack", "None"]]
    assert files_state(launcher) == ["Check my files (2 left)", True, "Choose the exefs folder and the romfs folder."]
    launcher.driver.find_element("css selector", "[data-field=exefs] button").click()
    launcher.until("return chosen.folders.exefs === '/dumps/ExeFS'", "the ExeFS folder")
    assert files_state(launcher)[0] == "Check my files (1 left)"
    # Both modes keep their choices.
    launcher.driver.find_element("css selector", "[data-mode=files]").click()
    assert files_state(launcher)[1] is False
    assert launcher.js("return document.querySelector('[data-mode=files]').getAttribute('aria-checked')") == "true"
    screenshot(launcher, "game-files.png")


CHECK_ROWS = """Array.from(document.querySelectorAll('#check-rows li')).map((li) => [
    li.dataset.state, li.querySelector('b').textContent, li.querySelector('.detail').textContent])"""
CHECK_HEADS = """[document.getElementById('check-title').textContent, document.getElementById('check-lead').textContent,
    document.getElementById('check-note').textContent, document.getElementById('check-next').getAttribute('aria-label'),
    document.getElementById('check-next').classList.contains('not-ready')]"""


def check_rows(launcher):
    return launcher.js("return " + CHECK_ROWS)


def check_heads(launcher):
    return launcher.js("return " + CHECK_HEADS)


def check_real_files(start, home, base_name, dlc=""):
    """Chooses a base game that is no container, an empty keys folder and `dlc` on Game
    files, and goes on to the real check; the launcher, the base game and the keys folder."""
    base = os.path.join(home, base_name)
    with open(base, "wb") as f:
        f.write(b"not a container at all")
    keys = os.path.join(home, "keys")
    os.makedirs(keys)
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "files"})
    launcher.started()
    launcher.js("chosen.files.base = arguments[0]; chosen.files.keys = arguments[1];"
                "if (arguments[2]) chosen.files.dlc = arguments[2]; renderFields();", base, keys, dlc)
    click(launcher, "files-next")
    return launcher, base, keys


def test_check_rows_from_real_bad_files_block_continue(start, home):
    launcher, base, keys = check_real_files(start, home, "<b>base.nsp")
    assert launcher.js("return currentScreen()") == "check"
    launcher.until("return document.getElementById('check-title').textContent !== 'Checking your files…'",
                   "the check to answer")
    rows = check_rows(launcher)
    assert [row[1] for row in rows] == ["Base game", "Update", "Keys", "DLC", "Version"]
    assert rows[-1] == ["ok", "Version", "Checked exactly while building (the game code's hash)"]
    bad = [row for row in rows if row[0] == "bad"]
    assert bad and rows[0][0] == "bad"
    assert check_heads(launcher) == ["Something needs fixing", "Go back and fix the rows marked with a cross.", "",
                                     "Continue (%d to fix)" % len(bad), True]
    assert launcher.calls("check_game")[0]["args"] == {"req": {"mode": "files", "paths": {"base": base, "keys": keys}}}
    # Each answered row carries its drawn mark: an SVG picture, never text.
    assert launcher.js("""return Array.from(document.querySelectorAll('#check-rows li .mark')).map((m) =>
        m.firstElementChild instanceof SVGSVGElement && m.textContent === '')""") == [True] * len(rows)
    screenshot(launcher, "check-bad.png")
    click(launcher, "check-next")
    assert launcher.js("return currentScreen()") == "check"


def test_check_waiting_rows_then_an_empty_reply_blocks(start, home):
    # A reply without rows only comes from a check whose work broke down, which
    # the real files cannot make happen.
    replies = scripted(home, {"cmd": "check_game", "ok": []})
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "files", "ORVEX_TEST_REPLIES": replies})
    launcher.started()
    # The waiting rows are read in the same turn that asks: no answer can land before.
    rows, heads = launcher.js("mode = 'folders'; runCheck(); return [%s, %s]" % (CHECK_ROWS, CHECK_HEADS))
    assert rows == [["wait", label, "Checking…"] for label in ["ExeFS", "RomFS", "DLC", "Version"]]
    assert heads == ["Checking your files…", "A few seconds. Nothing is changed.", "", "Continue (1 to fix)", True]
    launcher.until("return document.getElementById('check-title').textContent !== 'Checking your files…'",
                   "the check to answer")
    assert check_rows(launcher) == [
        ["bad", "Check", "The check could not run. Check your files and try again."]]
    assert check_heads(launcher)[0] == "Something needs fixing"


def test_warn_rows_let_the_player_continue_and_a_slower_earlier_check_is_dropped(start, home):
    # The order of two answers cannot be timed with the real check: the first
    # is held back so that it arrives after the second.
    slow = [{"label": "Base game", "state": "bad", "detail": "old answer"}]
    fresh = [{"label": "Base game", "state": "warn", "detail": "<i>odd</i> name"},
             {"label": "Version", "state": "ok", "detail": "fine"}]
    replies = scripted(home, {"cmd": "check_game", "ok": slow, "delay": 3})
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "files", "ORVEX_TEST_REPLIES": replies})
    launcher.started()
    launcher.js("window.__first = runCheck();")
    scripted(home, {"cmd": "check_game", "ok": fresh})
    launcher.driver.execute_async_script("runCheck().then(() => window.__first).then(arguments[0])")
    assert check_rows(launcher) == [["warn", "Base game", "<i>odd</i> name"], ["ok", "Version", "fine"]]
    assert check_heads(launcher) == ["All set", "Your files are ready to build.", "Takes about 10–15 minutes.",
                                     None, False]
    assert len(launcher.calls("check_game")) == 2
    click(launcher, "check-next")
    assert launcher.js("return currentScreen()") == "options"


def slow_addon_folder(home, parts=64):
    """A DLC folder whose one NSP lists `parts` content files of 256 MiB, all over the
    same sparse zeros: the real check hashes each in turn, for seconds."""
    folder = os.path.join(home, "dlc")
    os.makedirs(folder)
    names = [b"part%d.nca\0" % i for i in range(parts)]
    strings = b"".join(names)
    strings += b"\0" * (-len(strings) % 16)
    table, name_at = b"", 0
    for name in names:
        table += struct.pack("<QQII", 0, 0x10000000, name_at, 0)  # offset, size, name, reserved
        name_at += len(name)
    head = b"PFS0" + struct.pack("<III", parts, len(strings), 0) + table + strings
    with open(os.path.join(folder, "addon.nsp"), "wb") as f:
        f.write(head)
        f.truncate(len(head) + 0x10000000)
    return folder


# Once the first check spinner's turn has begun and run for `from` ms, its drawn turn
# is read twice, 0.3 s apart (a third of a turn), as a player would see it move. The
# wait ends early when the turn stops, the spinner is drawn anew or the check ends.
SPINNER_TWICE = """const [from, done] = arguments;
const spinner = document.querySelector('#check-rows .spinner');
const turn = spinner ? spinner.getAnimations()[0] : null;
if (!turn) { done(null); return; }
const title = () => document.getElementById('check-title').textContent;
const read = () => ({transform: getComputedStyle(spinner).transform, state: turn.playState, at: turn.currentTime,
                     drawn: spinner.isConnected, title: title()});
turn.ready.then(() => {
  const waiting = setInterval(() => {
    const now = read();
    if (now.at < from && now.state === 'running' && now.drawn && now.title === 'Checking your files…') return;
    clearInterval(waiting);
    setTimeout(() => done({name: turn.animationName, first: now, later: read()}), 300);
  }, 50);
});"""


@pytest.mark.parametrize("reduced", [False, True], ids=["motion", "reduced-motion"])
def test_the_check_spinner_turns_while_the_check_runs(start, home, reduced):
    # Reduced motion stills only the slideshow, the Refresh turn and the band's fade.
    if reduced:
        ask_for_reduced_motion(home)
    launcher, _, _ = check_real_files(start, home, "base.nsp", slow_addon_folder(home, parts=256))
    assert launcher.js("return reducedMotion.matches") == reduced
    # The first frame of a screen can take a while on a busy machine: until it is drawn
    # the turn waits to begin (running, but still at 0). The turn is read once it has
    # begun and again after three turns of the same spinner, while the check runs.
    for after in (0, 3000):
        seen = launcher.driver.execute_async_script(SPINNER_TWICE, after)
        assert seen, "the check spinner has no turn"
        first, later = seen["first"], seen["later"]
        assert seen["name"] == "spin"
        for read in (first, later):
            assert [read["state"], read["drawn"], read["title"]] == ["running", True, "Checking your files…"], seen
        assert first["at"] >= after and later["at"] > first["at"], seen
        assert first["transform"] != later["transform"], seen
    assert launcher.calls("check_game")


def options_state(launcher):
    return launcher.js("""const b = document.getElementById('options-next');
        return [document.getElementById('options-space').textContent, b.getAttribute('aria-label'),
                document.getElementById('options-note').textContent]""")


GPU_CASES = [
    ("printf 'GPU0:\\n    deviceName = NVIDIA GeForce RTX 3080\\n    deviceName = llvmpipe (LLVM 15)\\n'",
     "Your graphics card: NVIDIA GeForce RTX 3080", True, "Upscaling · about 60 MB"),
    ("printf '    deviceName = AMD Radeon RX 6600\\n    deviceName = NVIDIA GeForce GTX 1060\\n'",
     "Your graphics card: NVIDIA GeForce GTX 1060", False, "Needs an NVIDIA RTX graphics card"),
    ("exit 1", "No graphics card found", False, "Needs an NVIDIA RTX graphics card"),
]


@pytest.mark.parametrize("vulkaninfo, line, rtx, dlss_note", GPU_CASES)
def test_options_graphics_card(start, home, vulkaninfo, line, rtx, dlss_note):
    path = stand_in_programs(home, {"vulkaninfo": vulkaninfo, "lspci": "exit 1"})
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "options", "PATH": path})
    launcher.started()
    assert text(launcher, "options-gpu") == line
    assert launcher.js("""const s = document.querySelector('.switch[data-key=dlss]');
        return [options.dlss, s.disabled, s.getAttribute('aria-checked'), s.closest('.row').querySelector('.note').textContent]""") == [
        rtx, not rtx, "true" if rtx else "false", dlss_note]
    assert text(launcher, "sum-download") == ("About 260 MB" if rtx else "About 200 MB")


def test_options_sizes_free_space_override_and_the_empty_folder_guard(start, home):
    # df stands in: its answer comes from a file the test writes.
    answer = os.path.join(home, "avail")
    path = stand_in_programs(home, {"df": "printf 'Avail\\n'; cat '%s' 2>/dev/null" % answer,
                                    "vulkaninfo": "exit 1", "lspci": "exit 1"})
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "options", "PATH": path})
    launcher.started()
    install = os.path.join(home, "Games", "ORVEX Recomp")
    launcher.until("return options.install !== ''", "the default folder")
    assert launcher.js("return options.install") == install
    assert options_state(launcher) == ["Checking free space…", None, ""]
    assert [text(launcher, "sum-download"), text(launcher, "sum-disk")] == ["About 200 MB", "About 11.1 GB"]
    # Switches change the sizes.
    launcher.driver.find_element("css selector", ".switch[data-key=fsr]").click()
    assert [text(launcher, "sum-download"), text(launcher, "sum-disk")] == ["Nothing", "About 10.9 GB"]

    with open(answer, "w") as f:
        f.write("%d\n" % (50 * 1024 ** 3))
    launcher.driver.execute_async_script("refreshSpace().then(arguments[0])")
    assert options_state(launcher) == ["50.0 GB free on /", None, ""]
    with open(answer, "w") as f:
        f.write("%d\n" % (5 * 1024 ** 3))
    launcher.driver.execute_async_script("refreshSpace().then(arguments[0])")
    assert options_state(launcher) == ["5.0 GB free on / · not enough", "Build my game (not enough space)",
                                       "Choose a folder on a drive with more space."]
    click(launcher, "options-next")
    assert launcher.js("return currentScreen()") == "options"

    assert launcher.js("return [document.getElementById('options-os').textContent, "
                       "document.getElementById('options-os-btn').textContent]") == ["System: Linux · detected", "Override"]
    launcher.js("options.install = '/home/p/Games/ORVEX Recomp';")
    click(launcher, "options-os-btn")
    assert launcher.js("return [options.install, localStorage.getItem('orvex-os-override'), "
                       "document.getElementById('options-os').textContent, "
                       "document.getElementById('options-os-btn').textContent]") == [
        "/home/p/Games\\ORVEX Recomp", "windows", "System: Windows · set by you", "Use detected"]
    launcher.js("options.install = '/home/p/Downloads\\\\ORVEX Recomp';")
    click(launcher, "options-os-btn")
    assert launcher.js("return [options.install, localStorage.getItem('orvex-os-override')]") == [
        "/home/p/Downloads/ORVEX Recomp", None]

    # No folder: the build cannot start, and start_build is never sent.
    os.remove(answer)
    launcher.driver.execute_async_script("options.install = ''; refreshSpace().then(arguments[0])")
    assert options_state(launcher) == ["Checking free space…", "Build my game (no folder)",
                                       "Choose a folder to install to."]
    click(launcher, "options-next")
    assert launcher.js("return currentScreen()") == "options"
    assert not launcher.calls("start_build")
    screenshot(launcher, "options.png")


def test_change_folder_in_a_rebuild(start, home):
    games = os.path.join(home, "Games")
    install = os.path.join(games, "ORVEX Recomp")
    other = os.path.join(home, "Other")
    os.makedirs(os.path.join(install, "screenshots"))
    with open(os.path.join(install, "screenshots", "shot.png"), "wb") as f:
        f.truncate(30 * 1024 * 1024)  # the screenshots count in the old copy's size
    answers = chooser_answers(home, games, os.path.join(install, "mods"), other, other)
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "options", "ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.started()
    launcher.js("inst = {install: arguments[0], saves: 'appdata'}; rebuildFlow = true; options.install = arguments[0];",
                install + "/")

    def change():
        launcher.driver.execute_async_script("changeFolder().then(() => arguments[0]())")

    # The parent of the install's folder gives the install's own folder back, with no question.
    change()
    assert launcher.js("return [options.install, document.getElementById('newfolder-dlg').open]") == [install + "/", False]
    # A folder inside it is refused.
    change()
    assert launcher.js("return [document.getElementById('soon-title').textContent, options.install]") == [
        "Choose another folder", install + "/"]
    click(launcher, "soon-ok")
    # Another folder needs the question: Cancel keeps the folder, Use new folder takes it.
    launcher.js("window.__changed = changeFolder();")
    launcher.until("return document.getElementById('newfolder-dlg').open", "the new-folder question")
    assert text(launcher, "newfolder-text") == (
        "The game is built again in %s/ORVEX Recomp. The old copy stays in %s/ and keeps taking up 30 MB: "
        "delete that folder yourself when the new one works." % (other, install))
    assert text(launcher, "newfolder-more") == ("Your screenshots and mods are in the old folder. Copy them across "
                                                "before you delete it. Your saves are safe in your home folder.")
    launcher.driver.find_element("css selector", "#newfolder-dlg [data-close]").click()
    launcher.driver.execute_async_script("window.__changed.then(() => arguments[0]())")
    assert launcher.js("return options.install") == install + "/"
    launcher.js("window.__changed = changeFolder();")
    launcher.until("return document.getElementById('newfolder-dlg').open", "the new-folder question")
    click(launcher, "newfolder-yes")
    launcher.driver.execute_async_script("window.__changed.then(() => arguments[0]())")
    assert launcher.js("return options.install") == other + "/ORVEX Recomp"
    assert launcher.calls("uninstall_info")[0]["args"] == {"install": install + "/", "saves": "appdata"}


def test_an_installs_choices_are_merged_into_the_setup_and_drawn(launcher):
    launcher.dismiss_welcome()
    launcher.js("""chosen.files = {base: '/old/base.nsp', dlc: '/old/dlc'}; options.dlss = true;
        inst = {install: '/games/ORVEX Recomp', mode: 'files', paths: {base: '/new/base.nsp', keys: '/keys'},
                saves: 'appdata', fsr: true};
        choicesFromInstall();""")
    # A path the state lacks keeps its earlier value; DLSS stays as it was when the state has no choice.
    assert launcher.js("return [chosen.files, options.dlss, options.fsr, options.saves, options.install]") == [
        {"base": "/new/base.nsp", "dlc": "/old/dlc", "keys": "/keys"}, True, True, "appdata", "/games/ORVEX Recomp"]
    assert launcher.js("return Array.from(document.querySelectorAll('#files-fields input')).map((i) => i.value)") == [
        "/new/base.nsp", "", "/keys", "/old/dlc"]
    launcher.js("inst.dlss = false; choicesFromInstall()")
    assert launcher.js("return options.dlss") is False


@pytest.mark.parametrize("size", [(1100, 732), (900, 600)], ids=["1100x732", "900x600"])
def test_options_after_override_fits_without_scrolling(start, home, size):
    path = stand_in_programs(home, {"vulkaninfo": "exit 1", "lspci": "exit 1"})
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "options", "ORVEX_TEST_WINDOW_SIZE": "%dx%d" % size, "PATH": path})
    launcher.started()
    assert launcher.js("return [innerWidth, innerHeight]") == list(size)
    launcher.until("return options.install !== ''", "the default folder")
    click(launcher, "options-os-btn")
    # A Windows folder has no free space to ask on this system.
    launcher.driver.execute_async_script("refreshSpace().then(arguments[0])")
    assert [text(launcher, "options-os"), text(launcher, "options-os-btn"), text(launcher, "options-space")] == [
        "System: Windows · set by you", "Use detected", "Checking free space…"]
    screenshot(launcher, "options-override-%dx%d.png" % size)
    assert launcher.js(OVERFLOWS, None, SCROLLS_BY_DESIGN) == []


# What a path field shows: its tooltip, the text drawn, how many pixels of that text lie
# beyond the field, and (for a field that is not an input, whose text a Range can reach)
# whether the box of its last character lies inside the field's text box.
PATH_FIELD = """const field = document.querySelector(arguments[0]);
const shown = field instanceof HTMLInputElement ? field.value : field.textContent;
let lastInside = null;
if (!(field instanceof HTMLInputElement)) {
  const text = field.firstChild, range = document.createRange();
  range.setStart(text, text.length - 1);
  range.setEnd(text, text.length);
  const last = range.getBoundingClientRect(), box = field.getBoundingClientRect(), style = getComputedStyle(field);
  lastInside = last.width > 0 && last.left >= box.left + parseFloat(style.paddingLeft)
    && last.right <= box.right - parseFloat(style.paddingRight) + 0.5;
}
return [field.getAttribute('title'), shown, field.scrollWidth - field.clientWidth, lastInside];"""


def path_field(launcher, selector, path):
    """Whether the field's tooltip is the whole path, whether it shows the end of the path after a
    leading cut mark, and whether all it shows lies inside it; and the text it shows."""
    drawn(launcher)
    title, shown, beyond, last_inside = launcher.js(PATH_FIELD, selector)
    return [title == path, shown.startswith("…") and path.endswith(shown[1:]) and len(shown) > 20,
            beyond <= 0 and last_inside in (None, True)], shown


def test_every_path_field_shows_the_end_of_a_long_path_and_the_whole_path_as_its_tooltip(start, home):
    deep = os.path.join(home, LONG_NAME)
    install = os.path.join(deep, "Games", "ORVEX Recomp")
    stand_in_game(os.path.join(install, "work", "build"), ["version ORVEX Recomp 1.2.0"])
    paths = {"base": os.path.join(deep, "dumps", "Orvexia4-base-game.nsp"),
             "update": os.path.join(deep, "dumps", "Orvexia4-update-2.2.0.nsp"),
             "keys": os.path.join(deep, "switch-keys"), "dlc": os.path.join(deep, "dumps", "dlc")}
    save_state(home, install=install, mode="files", paths=paths)
    keys = os.path.join(deep, "switch-keys", "prod.keys")
    # An add-on that needs keys only comes with real console keys, which no test has.
    info = {"version": "ORVEX Recomp 1.2.0", "dlc": 1, "dlcList": [
        {"index": 100, "id": "0100A5E00B31D064", "file": "upgrade.nsp", "needsKeys": True, "reason": None}],
        "mods": [], "disabledMods": [], "modOverlaps": [], "icon": None, "shots": [], "shotCount": 0,
        "reclaimable": 0, "used": 1024, "lastPlayed": None, "playSecs": 0}
    launcher = start({"ORVEX_TEST_REPLIES": scripted(home, {"cmd": "install_info", "ok": info}),
                      "ORVEX_TEST_DIALOG_ANSWERS": chooser_answers(home, keys)})
    launcher.started()
    launcher.until("return currentScreen() === 'ready' && modsInfo !== null", "the Ready screen")
    found, shown = {}, {}

    def look(place, selector, path):
        found[place], shown[place] = path_field(launcher, selector, path)

    # The add-on keys: the chosen file stays in the field while the keys do not unpack it.
    click(launcher, "tab-dlc")
    click(launcher, "keys-browse")
    launcher.until("return document.getElementById('soon').open", "the keys' answer")
    click(launcher, "soon-ok")
    look("add-on keys", "#keys-path", keys)
    screenshot(launcher, "long-path-keys.png")

    # Settings' game folder, drawn while its page was hidden.
    click(launcher, "btn-settings")
    click(launcher, "settings-next")
    look("game folder", "#set-folder", install)
    screenshot(launcher, "long-path-settings.png")

    click(launcher, "set-change")
    look("install to", "#options-install", install)
    screenshot(launcher, "long-path-options.png")
    click(launcher, "options-back")

    # Game files, drawn by Rebuild before their screen shows.
    click(launcher, "settings-rebuild")
    launcher.until("return currentScreen() === 'files'", "Game files")
    for field, path in paths.items():
        look(field, "[data-field=%s] input" % field, path)
    screenshot(launcher, "long-path-files.png")
    assert found == {place: [True, True, True] for place in found} and len(found) == 7, shown
    # Fields with nothing chosen keep their placeholder and have no tooltip.
    launcher.driver.find_element("css selector", "[data-mode=folders]").click()
    assert launcher.js("""return Array.from(document.querySelectorAll('#files-fields input')).map((i) =>
        [i.value, i.placeholder, i.hasAttribute('title')])""") == [
        ["", "Not chosen", False], ["", "Not chosen", False], ["", "None", False], ["", "None", False]]
