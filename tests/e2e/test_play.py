"""Playing: the window gets out of the way while the game runs and comes back."""
import os
import shutil

from conftest import BUILD, wait_until

STANDIN_GAME = os.path.join(BUILD, "tests", "standin", "orvex")


def test_play_hides_the_window_until_the_game_ends(launcher, home):
    install = os.path.join(home, "install")
    build = os.path.join(install, "work", "build")
    os.makedirs(build)
    shutil.copy2(STANDIN_GAME, os.path.join(build, "orvex"))
    release = os.path.join(home, "release-the-game")
    with open(os.path.join(build, "orvex.standin"), "w") as f:
        f.write("wait-for %s\nexit 0\n" % release)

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
