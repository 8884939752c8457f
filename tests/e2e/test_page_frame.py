"""The page's frame: the system words, moving between screens, sizes for people,
finding a built game, and how a command's failure is shown."""
import os
import stat

import pytest

from conftest import wait_until, whole_lines
from page_tools import chooser_answers, scripted, stand_in_game

SCREENS = ["home", "files", "check", "options", "build", "ready", "settings", "cheats", "help"]
POPUPS = ["welcome", "soon", "stop", "newfolder-dlg", "slashfix-dlg", "free", "originals-dlg", "crash-dlg",
          "report-dlg", "move-dlg", "uninstall-dlg", "update-dlg"]


def test_the_frame_holds_nine_screens_and_twelve_popups(launcher):
    launcher.dismiss_welcome()
    assert launcher.js("return Array.from(document.querySelectorAll('main.screen')).map((s) => s.dataset.screen)") \
        == SCREENS
    assert launcher.js("return Array.from(document.querySelectorAll('dialog')).map((d) => d.id)") == POPUPS
    assert launcher.js("return Array.from(document.querySelectorAll('main.screen')).filter((s) => !s.hidden).length") == 1
    # Scripts and styles in order; the theme element after the style sheet, with its nonce.
    assert launcher.js("return Array.from(document.scripts).map((s) => s.getAttribute('src'))") == ["themes.js", "app.js"]
    assert launcher.js("const t = document.getElementById('theme-css');"
                       "return [t.previousElementSibling.getAttribute('href'), t.nonce.length > 0]") == ["style.css", True]


@pytest.mark.parametrize("stored, linux, words", [
    (None, True, ["your home folder", "In your home folder", "App menu entry"]),
    ("windows", False, ["AppData", "In AppData", "Start menu entry"]),
    ("linux", True, ["your home folder", "In your home folder", "App menu entry"]),
    ("Windows", True, ["your home folder", "In your home folder", "App menu entry"]),  # not a word: ignored
])
def test_system_override_and_its_words(launcher, stored, linux, words):
    launcher.dismiss_welcome()
    result = launcher.js(
        """const [stored] = arguments;
        const place = document.createElement('span'); place.className = 'saves-place';
        const menu = document.createElement('span'); menu.className = 'startmenu-name';
        document.body.append(place, menu);
        if (stored === null) localStorage.removeItem('orvex-os-override');
        else localStorage.setItem('orvex-os-override', stored);
        applyOs();
        const out = [LINUX, document.documentElement.classList.contains('os-linux'),
                     [SAVES_PLACE, place.textContent, menu.textContent]];
        localStorage.removeItem('orvex-os-override');
        return out;""", stored)
    assert result == [linux, linux, words]


def test_override_survives_a_restart(start):
    first = start()
    first.dismiss_welcome()
    first.js("localStorage.setItem('orvex-os-override', 'windows')")
    first.close()
    second = start()
    assert second.js("return [DETECTED_LINUX, LINUX]") == [True, False]


def test_steps_bar_follows_the_screen(launcher):
    launcher.dismiss_welcome()
    marks = """return [document.getElementById('steps').hidden,
        Array.from(document.querySelectorAll('#steps li')).map((li) => li.className)]"""
    launcher.js("show('check')")
    assert launcher.js(marks) == [False, ["done", "now", "", "", ""]]
    launcher.js("show('files')")
    assert launcher.js(marks) == [False, ["now", "", "", "", ""]]
    launcher.js("show('ready')")  # the fifth step is never lit: Ready hides the bar
    assert launcher.js(marks)[0] is True
    launcher.js("show('home')")
    assert launcher.js(marks)[0] is True


def test_data_go_and_get_started(launcher):
    launcher.dismiss_welcome()
    launcher.driver.find_element("id", "home-start").click()
    assert launcher.js("return currentScreen()") == "files"
    launcher.js("show('check')")
    launcher.driver.find_element("css selector", "[data-screen=check] [data-go=files]").click()
    assert launcher.js("return currentScreen()") == "files"


def test_help_remembers_where_it_came_from(launcher):
    launcher.dismiss_welcome()
    launcher.js("show('options')")
    launcher.driver.find_element("id", "btn-help").click()
    assert launcher.js("return [currentScreen(), helpFrom]") == ["help", "options"]
    launcher.driver.find_element("id", "btn-help").click()  # from Help itself: nothing changes
    assert launcher.js("return helpFrom") == "options"
    launcher.driver.find_element("id", "help-back").click()
    assert launcher.js("return currentScreen()") == "options"


GB_CASES = [
    (0, "0.1 MB"), (1, "0.1 MB"), (4.2 * 1024 ** 2, "4.2 MB"), (10 * 1024 ** 2 - 1, "10.0 MB"),
    (10 * 1024 ** 2, "10 MB"), (182 * 1024 ** 2, "182 MB"), (1024 ** 3 - 1, "1024 MB"), (1024 ** 3, "1.0 GB"),
    (8.5 * 1024 ** 3, "8.5 GB"), (99.96 * 1024 ** 3, "100.0 GB"), (100 * 1024 ** 3, "100 GB"),
    (120.4 * 1024 ** 3, "120 GB"),
]


def test_gb(launcher):
    # The unit words are GB and MB, the divisors 1024^3 and 1024^2; one decimal below 10 MB and below 100 GB.
    assert launcher.js("return arguments[0].map(gb)", [n for n, _ in GB_CASES]) == [t for _, t in GB_CASES]


def test_popup_shows_outside_text_as_text(launcher):
    launcher.dismiss_welcome()
    launcher.js("popup('<b>T</b>', '<img src=x>')")
    assert launcher.js("const d = document.getElementById('soon');"
                       "return [d.open, document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent, d.querySelectorAll('img, b').length]") == [
        True, "<b>T</b>", "<img src=x>", 0]
    launcher.driver.find_element("id", "soon-ok").click()
    assert not launcher.js("return document.getElementById('soon').open")


def test_locating_fails_with_the_sentence_unchanged(start, home):
    # A folder without a built game: the real command's refusal is the sentence shown.
    empty = os.path.join(home, "not-a-game")
    os.makedirs(empty)
    answers = chooser_answers(home, empty)
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.dismiss_welcome()
    launcher.driver.find_element("id", "home-find").click()
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent, currentScreen()]") == [
        "No game found there", "No Orvexia 4 game found in '%s'." % empty, "home"]
    assert launcher.calls("locate_installed_game") == [{"cmd": "locate_installed_game", "args": {}}]


@pytest.mark.parametrize("sentence, popup", [
    ("No folder chosen", False),
    ("No folder chosen.", False),
    ("<i>No game</i> in /x", True),
])
def test_locating_cancelled_shows_nothing(start, home, sentence, popup):
    # Scripted: how the page reads a refusal is checked on texts the real command
    # never sends (no full stop, markup); its real answers are tested beside.
    replies = scripted(home, {"cmd": "locate_installed_game", "err": sentence})
    launcher = start({"ORVEX_TEST_REPLIES": replies})
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("locateGame().then(arguments[0])")
    assert launcher.js("return document.getElementById('soon').open") is popup
    if popup:
        assert launcher.js("return document.getElementById('soon-text').textContent") == sentence


def test_a_cancelled_chooser_shows_nothing(start, home):
    answers = chooser_answers(home, None)
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("locateGame().then(arguments[0])")
    assert launcher.calls("locate_installed_game")
    assert launcher.js("return [document.getElementById('soon').open, currentScreen()]") == [False, "home"]


def test_locating_an_install_opens_ready(start, home):
    install = os.path.join(home, "games", "ORVEX Recomp")
    stand_in_game(os.path.join(install, "work", "build"), ["version Orvexia 4 Recomp 1.0.0"])
    answers = chooser_answers(home, install)
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.dismiss_welcome()
    launcher.driver.find_element("id", "home-find").click()
    launcher.until("return currentScreen() === 'ready'", "the Ready screen")
    assert launcher.js("return [inst.install, document.getElementById('btn-settings').disabled]") == [
        install, False]


def recording_opener(home):
    folder = os.path.join(home, "bin")
    os.makedirs(folder, exist_ok=True)
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % os.path.join(home, "opened"))
    os.chmod(opener, stat.S_IRWXU)
    return folder


def opened(home):
    """What the recording opener was given so far (it makes its record before it
    writes the line into it)."""
    return whole_lines(os.path.join(home, "opened"))


def test_github_button_opens_the_project_page(start, home):
    folder = recording_opener(home)
    launcher = start({"PATH": folder + os.pathsep + os.environ["PATH"]})
    launcher.dismiss_welcome()
    launcher.driver.find_element("id", "btn-github").click()
    assert wait_until(lambda: opened(home), "the opener to run")[0].endswith("/Quennel/ORVEXRecomp")
    assert launcher.calls("open_project_page") == [{"cmd": "open_project_page", "args": {}}]


def test_settings_and_back(start, home):
    launcher = start()
    launcher.dismiss_welcome()
    launcher.driver.find_element("id", "btn-settings").click()
    assert launcher.js("return currentScreen()") == "settings"
    launcher.driver.find_element("id", "settings-back").click()
    assert launcher.js("return currentScreen()") == "home"


def test_a_file_chooser_answer_comes_from_the_queue_with_the_options_logged(start, home):
    answers = chooser_answers(home, "/dumps/base.nsp", None)
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.dismiss_welcome()
    options = {"title": "Base game", "directory": False, "filters": [{"name": "NSP or XCI", "extensions": ["nsp", "xci"]}]}
    first = launcher.driver.execute_async_script("chooseFile(arguments[0]).then(arguments[1])", options)
    second = launcher.driver.execute_async_script("chooseFile(arguments[0]).then(arguments[1])", options)
    assert [first, second] == ["/dumps/base.nsp", None]
    logged = launcher.calls("dialog")
    assert len(logged) == 2 and logged[0]["args"] == dict(options, multiple=False)


def test_the_real_chooser_opens_and_a_cancel_yields_nothing(launcher):
    launcher.dismiss_welcome()
    launcher.js("window.__chosen = 'waiting'; chooseFile({title: 'Keys folder', directory: true})"
                ".then((p) => { window.__chosen = p; });")
    display = launcher.display
    window = wait_until(lambda: [line.split()[0] for line in display.x(["xwininfo", "-root", "-tree"]).splitlines()
                                 if '"Keys folder"' in line], "the chooser window")[0]
    display.x(["xdotool", "windowactivate", "--sync", window, "key", "Escape"])
    launcher.until("return window.__chosen !== 'waiting'", "the chooser to answer")
    assert launcher.js("return window.__chosen") is None
