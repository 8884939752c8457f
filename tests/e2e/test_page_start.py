"""The page's start: the welcome popup and its storage, the test switches, a
saved install, straight into the game, and the first run's launcher offer."""
import json
import os

import pytest

from conftest import artifact_path, save_state, wait_until
from page_tools import scripted, sent_shape, stand_in_game


def welcome_open(launcher):
    return launcher.js("return document.getElementById('welcome').open")


def test_fresh_start_shows_the_welcome_over_home_with_the_focus_on_enter(launcher):
    launcher.started()
    assert welcome_open(launcher)
    assert launcher.js("return currentScreen()") == "home"
    assert launcher.js("return document.activeElement.id") == "welcome-enter"
    # The ring shows only after a key press.
    assert launcher.js("return document.body.classList.contains('pointer')")
    assert launcher.js("return document.getElementById('btn-settings').disabled") is False
    launcher.js("return document.fonts.ready.then(() => true)")
    launcher.driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    launcher.driver.get_screenshot_as_file(artifact_path("welcome.png"))


def test_enter_with_the_tick_hides_the_welcome_next_time(start):
    first = start()
    first.started()
    first.driver.find_element("id", "welcome-hide").click()
    assert first.js("return document.getElementById('welcome-hide').getAttribute('aria-checked')") == "true"
    first.driver.find_element("id", "welcome-enter").click()
    assert not welcome_open(first)
    assert first.js("return localStorage.getItem('orvex.welcome.hidden')") == "1"
    first.close()
    second = start()
    second.started()
    assert not welcome_open(second)
    assert second.js("return currentScreen()") == "home"


@pytest.mark.parametrize("how", ["enter", "escape"])
def test_closing_without_the_tick_stores_nothing(start, how):
    first = start()
    first.started()
    if how == "enter":
        first.driver.find_element("id", "welcome-enter").click()
    else:
        first.driver.switch_to.active_element.send_keys("\ue00c")  # Escape
        first.until("return !document.getElementById('welcome').open", "the popup to close")
        assert not first.js("return document.body.classList.contains('pointer')")  # the key showed the ring
    assert first.js("return localStorage.getItem('orvex.welcome.hidden')") is None
    first.close()
    second = start()
    second.started()
    assert welcome_open(second)


def test_without_storage_the_welcome_shows_and_the_override_lasts_the_run(start):
    launcher = start()
    launcher.dismiss_welcome()
    # Storage that throws on every access: reads count as absent, writes are skipped.
    result = launcher.js(
        """const broken = { getItem() { throw new Error('x'); }, setItem() { throw new Error('x'); },
                            removeItem() { throw new Error('x'); } };
        Object.defineProperty(window, 'localStorage', { configurable: true, get() { return broken; } });
        storeSet('orvex-os-override', 'windows');
        applyOs();
        return [storeGet('orvex.welcome.hidden'), LINUX];""")
    assert result == [None, True]


SWITCHES = [
    # screen, paths, what the page then shows, a check of the page state
    ("files", None, "files", "return mode === 'files'"),
    ("options", None, "options", "return optionsLoaded"),
    ("help", None, "help", "return true"),
    ("ready", None, "home", "return document.getElementById('welcome').open"),
    ("no-such-screen", None, "home", "return true"),
    ("files-ready", None, "files", "return chosen.files.base.endsWith('.nsp') && !!chosen.files.keys"),
    ("check", "folders;exefs=/d/exefs;romfs=/d/romfs;=skipped;noequals;install=/i",
     "check", "return mode === 'folders' && chosen.folders.exefs === '/d/exefs' && options.install === '/i'"
              " && !('noequals' in chosen.folders) && Object.keys(chosen.folders).length === 2"),
    ("settings", None, "home", "return document.getElementById('welcome').open"),  # no saved state
]


@pytest.mark.parametrize("screen, paths, shown, state", SWITCHES, ids=[s[0] for s in SWITCHES])
def test_start_switches(start, screen, paths, shown, state):
    env = {"ORVEX_LAUNCHER_SCREEN": screen}
    if paths is not None:
        env["ORVEX_LAUNCHER_PATHS"] = paths
    launcher = start(env)
    launcher.started()
    assert launcher.js("return currentScreen()") == shown
    assert launcher.js(state)
    if screen == "check":
        assert launcher.calls("check_game")[0]["args"] == {
            "req": {"mode": "folders", "paths": {"exefs": "/d/exefs", "romfs": "/d/romfs"}}}


def test_settings_switch_with_a_saved_install_opens_settings(start, home):
    save_state(home, install=built_install(home))
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    assert launcher.js("return [currentScreen(), inst.install]") == ["settings", os.path.join(home, "install")]


def test_build_switch_starts_a_first_build_and_locks_the_screens(start, home):
    install = os.path.join(home, "x")
    os.makedirs(install)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write("hang\n")
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "build",
                      "ORVEX_LAUNCHER_PATHS": "files;install=%s;base=/a.nsp;noequals;=x" % install})
    launcher.started()
    assert launcher.js("return [mode, chosen.files, options.install, buildRunning, currentScreen()]") == [
        "files", {"base": "/a.nsp"}, install, True, "build"]
    plan = launcher.calls("start_build")[0]["args"]["plan"]
    assert plan["mode"] == "files" and plan["paths"] == {"base": "/a.nsp"} and plan["install"] == install
    assert launcher.calls("gpu_names"), "the graphics card is asked before the build"
    # Every screen but Build is refused while it runs; Help and Settings are disabled.
    assert launcher.js("show('home'); show('settings'); showHelp(); return currentScreen()") == "build"
    assert launcher.js("const h = document.getElementById('btn-help'); return [h.disabled, h.title]") == [
        True, "Help opens when the build ends"]
    assert launcher.js("return document.getElementById('btn-settings').title") == "Settings opens when the build ends"
    assert launcher.js("return [document.getElementById('steps').hidden, "
                       "Array.from(document.querySelectorAll('#steps li')).map((li) => li.className)]") == [
        False, ["done", "done", "done", "now", ""]]
    wait_until(lambda: os.path.exists(os.path.join(install, "stand-in.record")), "the build to run", 180)
    assert launcher.call("cancel_build") == ["ok", None]
    launcher.until("return !buildRunning", "the build to end")
    assert launcher.js("show('home'); return [currentScreen(), document.getElementById('btn-help').title]") == [
        "home", "Help"]


def test_a_saved_install_opens_ready_without_the_welcome(start, home):
    save_state(home, install=built_install(home))
    launcher = start()
    launcher.started()
    assert launcher.js("return [currentScreen(), document.getElementById('welcome').open]") == ["ready", False]
    assert launcher.js("return [document.getElementById('steps').hidden, "
                       "document.getElementById('btn-settings').disabled]") == [True, False]


def built_install(home):
    install = os.path.join(home, "install")
    stand_in_game(os.path.join(install, "work", "build"), ["exit 0"])
    return install


def test_straight_to_game_that_cannot_start_shows_the_window_on_ready(start, home):
    install = built_install(home)
    # A game that gives no version when asked is not ready to play.
    with open(os.path.join(install, "work", "build", "orvex.standin"), "w") as f:
        f.write("version \n")
    save_state(home, install=install, straightToGame=True)
    launcher = start()
    launcher.started()
    wait_until(launcher.window.mapped, "the page to show the window")
    assert launcher.js("return currentScreen()") == "ready"
    assert not launcher.calls("play")


def test_straight_to_game_waits_three_seconds_for_updates_at_most(start, home):
    install = built_install(home)
    with open(os.path.join(install, "work", "build", "orvex.standin"), "w") as f:
        f.write("version 1.0.0\nexit 0\n")
    save_state(home, install=install, straightToGame=True, onPlay="keep", disabledMods=["a"])
    # Scripted: an update answer that must come later than the page waits for.
    replies = scripted(home, {"cmd": "check_updates", "ok": updates(launcher=launcher_offer("9.9.9")), "delay": 8})
    launcher = start({"ORVEX_TEST_REPLIES": replies})
    play = wait_until(lambda: launcher.calls("play"), "the game to start")[0]["args"]
    assert play == {"install": install, "mods": True, "showLog": False, "onPlay": "hide", "controlsHint": True,
                    "cheats": True, "theme": "recomp", "disabledMods": ["a"], "updateNotice": ""}
    assert launcher.calls("check_updates")[0]["args"] == {"install": install, "built": "1.0.0"}


def test_straight_to_game_keeps_play_unavailable_until_the_game_ends(start, home):
    install = built_install(home)
    release = os.path.join(home, "release-the-game")
    with open(os.path.join(install, "work", "build", "orvex.standin"), "w") as f:
        f.write("version 1.0.0\nwait-for " + release + "\nexit 0\n")
    save_state(home, install=install, straightToGame=True)
    launcher = start()
    try:
        launcher.started()
        assert len(launcher.calls("play")) == 1
        assert launcher.js("return [currentScreen(), document.getElementById('play').disabled]") == ["ready", True]
    finally:
        open(release, "w").close()
    launcher.until("return !document.getElementById('play').disabled", "Play to come back with the game's end")


def updates(**offers):
    """A check_updates reply with the offers given and no others."""
    return dict({"game": None, "launcher": None, "rebuild": None, "rebuild_notes": "", "offline": False}, **offers)


def launcher_offer(version):
    return {"version": version, "page": "https://example.invalid/releases/launcher-v" + version, "notes": "",
            "url": "", "sha256": "", "size": 0, "portable": False}


def game_offer(version):
    return {"version": version, "url": "https://example.invalid/g.zip", "sha256": "a" * 64, "size": 1024, "notes": ""}


@pytest.mark.parametrize("reply, notice", [
    (updates(game=game_offer("1.1.0"), launcher=launcher_offer("1.7.0")), "Game 1.1.0 and launcher 1.7.0"),
    (updates(launcher=launcher_offer("1.7.0")), "Launcher 1.7.0"),
    (updates(rebuild="1.0.2", rebuild_notes="- notes"), "Game 1.0.2"),
    (updates(rebuild="1.3.0", launcher=launcher_offer("1.7.0")), "Game 1.3.0 and launcher 1.7.0"),
    (updates(), ""),
    (None, ""),
])
def test_update_notice_words(launcher, reply, notice):
    if reply is not None:
        sent_shape("check_updates", reply)
    assert launcher.js("return updateNotice(arguments[0])", reply) == notice


def test_straight_to_game_with_an_addon_needing_keys_stays_on_ready(start, home):
    install = built_install(home)
    save_state(home, install=install, straightToGame=True)
    # Scripted: an add-on that needs keys is recognised only with real console keys.
    replies = scripted(home, {"cmd": "install_info", "ok": {
        "version": "1.0.0", "dlc": 1, "dlcList": [
            {"index": 100, "id": "x", "file": "up.nsp", "needsKeys": True, "reason": None}],
        "mods": [], "disabledMods": [], "modOverlaps": [], "icon": None, "shots": [], "shotCount": 0,
        "reclaimable": 0, "used": 0, "lastPlayed": None, "playSecs": 0}})
    launcher = start({"ORVEX_TEST_REPLIES": replies})
    launcher.started()
    wait_until(launcher.window.mapped, "the page to show the window")
    assert not launcher.calls("play")


def newer_launcher_feed(home):
    """A local releases feed with a launcher newer than this one."""
    path = os.path.join(home, "feed.json")
    with open(path, "w") as f:
        json.dump([{"tag_name": "launcher-v1.7.0", "html_url": "https://example.invalid/releases/launcher-v1.7.0",
                    "body": "Launcher notes", "assets": []}], f)
    return path


def test_first_run_offers_a_newer_launcher_once_the_welcome_closes(start, home):
    launcher = start({"ORVEX_UPDATE_FEED": newer_launcher_feed(home)})
    launcher.started()
    assert launcher.calls("check_updates")[0]["args"]["built"] == ""
    assert not launcher.js("return document.getElementById('update-dlg').open")
    launcher.driver.find_element("id", "welcome-enter").click()
    launcher.until("return document.getElementById('update-dlg').open", "the launcher offer")
    assert launcher.js("return updatesFor") is None


def test_first_run_offer_is_withheld_when_an_install_was_found_meanwhile(start, home):
    launcher = start({"ORVEX_UPDATE_FEED": newer_launcher_feed(home)})
    launcher.started()
    launcher.js("inst = {install: '/somewhere'};")
    # The popup is read once the page has decided about the offer it found.
    launcher.js("const decide = showLauncherOffer;"
                "window.__offered = new Promise((r) => { showLauncherOffer = (found) => { decide(found); r(found); }; });")
    launcher.driver.find_element("id", "welcome-enter").click()
    assert launcher.driver.execute_async_script("window.__offered.then(arguments[0])")["version"] == "1.7.0"
    assert not launcher.js("return document.getElementById('update-dlg').open")
