"""Playing: the window gets out of the way while the game runs and comes back, and the
page does no timed work meanwhile."""
import os

from conftest import wait_until
from page_tools import stand_in_game


def waiting_game(home):
    """An install whose stand-in game runs until the returned file exists."""
    install = os.path.join(home, "install")
    release = os.path.join(home, "release-the-game")
    stand_in_game(os.path.join(install, "work", "build"), ["wait-for " + release, "exit 0"])
    return install, release


def test_play_hides_the_window_until_the_game_ends(launcher, home):
    install, release = waiting_game(home)

    window = launcher.window
    wait_until(window.mapped, "the window to show")
    launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.listen('played', (e) => { window.playedPayload = [e.payload]; }).then(() => done());""")

    try:
        assert launcher.call("play", {"install": install}) == ["ok", None]
        wait_until(lambda: not window.mapped(), "the window to hide")
        assert launcher.driver.execute_script("return window.playedPayload || null") is None
    finally:
        open(release, "w").close()

    assert wait_until(lambda: launcher.driver.execute_script("return window.playedPayload || null"),
                      "the played event") == [None]
    wait_until(window.mapped, "the window to show again")


def test_the_page_does_no_timed_work_while_the_window_is_hidden(launcher, home):
    install, release = waiting_game(home)
    launcher.dismiss_welcome()
    timers = "return [document.visibilityState, currentScreen(), slides.timer !== null, cheatsPoll !== null]"
    launcher.until("return document.visibilityState === 'visible'", "the page to show")
    assert launcher.js(timers) == ["visible", "home", True, False]

    try:
        assert launcher.call("play", {"install": install}) == ["ok", None]
        launcher.until("return document.visibilityState === 'hidden'", "the page to be hidden")
        assert launcher.js(timers) == ["hidden", "home", False, False]
        # Screens shown meanwhile start nothing either.
        for screen in ("cheats", "home"):
            launcher.js("show(arguments[0])", screen)
            assert launcher.js(timers) == ["hidden", screen, False, False]
    finally:
        open(release, "w").close()

    launcher.until("return document.visibilityState === 'visible'", "the page to show again")
    assert launcher.js(timers) == ["visible", "home", True, False]
    launcher.js("show('cheats')")
    assert launcher.js(timers) == ["visible", "cheats", False, True]


def games_running(executable):
    """The processes running the program at `executable`."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            count += os.readlink(os.path.join("/proc", pid, "exe")) == executable
        except OSError:
            pass
    return count


def test_a_second_play_while_the_game_runs_is_refused(launcher, home):
    install, release = waiting_game(home)
    game = os.path.join(install, "work", "build", "orvex")
    launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.playedCount = 0;
        window.__ORVEX__.listen('played', () => { window.playedCount += 1; }).then(() => done());""")

    try:
        assert launcher.call("play", {"install": install, "onPlay": "keep"}) == ["ok", None]
        for on_play in ("keep", "minimise", "hide"):
            assert launcher.call("play", {"install": install, "onPlay": on_play}) == [
                "err", "The game is already running."]
        # One game, so one watcher adds the play time.
        assert games_running(game) == 1
        assert launcher.window.mapped()
    finally:
        open(release, "w").close()

    wait_until(lambda: launcher.driver.execute_script("return window.playedCount"), "the played event")
    # Once it has ended, the game starts again.
    assert launcher.call("play", {"install": install, "onPlay": "keep"}) == ["ok", None]
    wait_until(lambda: launcher.driver.execute_script("return window.playedCount === 2"), "the second game's end")
