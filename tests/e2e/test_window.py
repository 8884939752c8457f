"""The window: its size, place, frame and the rules that keep it in bounds."""
import os

import pytest
from selenium.common.exceptions import WebDriverException

from conftest import SCREEN, WINDOW_TITLE, artifact_path, save_state, wait_until
from page_tools import (click_on_screen, desktops, element_on_screen, set_up_desktop, stand_in_game,
                        window_within_workarea)
from x_client import XClient


def test_window_opens_centred_undecorated_at_its_size(launcher):
    window = launcher.window
    wait_until(window.mapped, "the window to show")
    x, y, width, height = wait_until(lambda: window.mapped() and window.geometry(), "the geometry")
    assert (width, height) == (1100, 732)
    assert abs(x - (SCREEN[0] - width) // 2) <= 1
    assert abs(y - (SCREEN[1] - height) // 2) <= 1
    # No title bar or frame: openbox reports no frame extents.
    assert "= 0, 0, 0, 0" in window.prop("_NET_FRAME_EXTENTS")
    assert launcher.driver.title == "Orvexia 4 Recomp"
    wait_until(lambda: launcher.driver.execute_script(
        "return document.getElementById('launcher-version').textContent") == "Launcher 1.6.2", "the version line")
    # Two frames later the new text is painted.
    launcher.driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    launcher.driver.get_screenshot_as_file(artifact_path("window.png"))
    assert os.path.getsize(artifact_path("window.png")) > 0


# Screens smaller than the window, some with a panel, some smaller than its least size,
# one at twice the scale and one with a larger text as well: the window keeps within the
# work area (the screen less its panels), centred in it, and the page gets at least
# 900 x 600 CSS pixels; the welcome popup's Enter, "Get started" and the footer's
# buttons lie on the screen and take a real click there.
@pytest.mark.parametrize("desktop", desktops("1280x720", "1024x600", "1366x768-panel", "1024x600-panel", "800x480",
                                             "1920x1080-scale2", "800x480-text1.5"))
def test_window_fits_the_work_area_of_a_small_screen(display, start, desktop):
    launcher = start(set_up_desktop(display, desktop))
    assert window_within_workarea(launcher) == desktop.window
    assert launcher.js("return [innerWidth, innerHeight]") == list(desktop.page)
    launcher.started()
    launcher.until("return document.getElementById('welcome').open", "the welcome popup")
    click_on_screen(launcher, "welcome-enter")
    launcher.until("return !document.getElementById('welcome').open", "the welcome popup to close")
    click_on_screen(launcher, "home-start")
    launcher.until("return currentScreen() === 'files'", "the Game files screen")
    element_on_screen(launcher, "files-next")  # not to be clicked yet, but on the screen
    click_on_screen(launcher, "files-back")
    launcher.until("return currentScreen() === 'home'", "Home again")


def test_window_is_never_left_maximised_or_too_big(launcher):
    window = launcher.window
    wait_until(window.mapped, "the window to show")

    def within_bounds():
        _, _, width, height = window.geometry()
        return "_NET_WM_STATE_MAXIMIZED" not in window.prop("_NET_WM_STATE") and width <= 1600 and height <= 1000

    # Asked through the window manager...
    launcher.display.x(["wmctrl", "-r", WINDOW_TITLE, "-b", "add,maximized_vert,maximized_horz"])
    launcher.display.x(["wmctrl", "-r", WINDOW_TITLE, "-e", "0,0,0,1900,1070"])
    wait_until(within_bounds, "the window to stay within its bounds")
    # ...and through the web view's own window.
    launcher.driver.maximize_window()
    wait_until(within_bounds, "the window to stay within its bounds")
    launcher.driver.set_window_rect(width=1900, height=1070)
    wait_until(within_bounds, "the window to stay within its bounds")


# A window manager answers every request to resize, and its answer to an earlier
# request can come after the launcher has already asked to be cut back: GTK takes
# that late answer for the answer to the cut and asks for the size it carries
# again. The window manager is held here and its answers are sent by hand, in the
# order seen on a busy machine; once it goes on, the window must end at its limit.
def test_window_is_cut_back_after_a_late_answer_of_the_window_manager(launcher):
    window = launcher.window
    wait_until(window.mapped, "the window to show")
    x, y, _, _ = window.geometry()
    xid = int(window.id(), 16)
    counter = window.sync_counter()
    with launcher.display.window_manager_held(), XClient(launcher.display.name) as server:
        launcher.driver.set_window_rect(width=1900, height=1070)
        wait_until(lambda: window.asked_size() == (1900, 1070), "the window to ask for 1900 x 1070")
        server.configure_notify(xid, x, y, 1900, 1070)
        wait_until(lambda: window.asked_size() == (1600, 1000), "the window to ask to be cut back")
        handled = server.counter(counter) + 1
        server.sync_request(xid, handled)
        server.configure_notify(xid, x, y, 1900, 1070)  # the late answer
        wait_until(lambda: server.counter(counter) == handled, "the window to handle the late answer")
    wait_until(lambda: window.geometry()[2:] == (1600, 1000), "the window to be cut back to 1600 x 1000")


def test_window_shows_without_a_saved_state(launcher):
    wait_until(launcher.window.mapped, "the window to show")


def test_window_shows_when_the_game_is_not_built(start, home):
    install = os.path.join(home, "install")
    os.makedirs(install)
    save_state(home, install=install, straightToGame=True)
    launcher = start()
    wait_until(launcher.window.mapped, "the window to show")


def test_window_stays_hidden_straight_into_a_built_game(start, home):
    install = os.path.join(home, "install")
    release = os.path.join(home, "release-the-game")
    # A version this old is never asked about mod clashes: only Play starts the game.
    build = stand_in_game(os.path.join(install, "work", "build"),
                          ["version ORVEX Recomp 1.0.0", "wait-for " + release, "exit 0"])
    save_state(home, install=install, straightToGame=True)
    launcher = start({"ORVEX_UPDATE_FEED": "http://127.0.0.1:9/feed"})
    try:
        # The page draws Ready, asks for the install and the updates, and starts the game: all hidden.
        wait_until(lambda: os.path.exists(os.path.join(build, "orvex.started")), "the game to start")
        assert not launcher.window.mapped()
        assert launcher.calls("play")[0]["args"]["onPlay"] == "hide"
    finally:
        open(release, "w").close()
    wait_until(launcher.window.mapped, "the window to show when the game ends")
    launcher.until("return currentScreen() === 'ready' && "
                   "document.getElementById('last-played').textContent === 'Today'", "Ready after the game")


def test_minimise_button_minimises(launcher):
    window = launcher.window
    wait_until(window.mapped, "the window to show")
    launcher.dismiss_welcome()
    # A real click through the X server: WebDriver's own click waits for the page to
    # paint again, which an iconified window may never do.
    click_on_screen(launcher, "win-min")
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" in window.prop("_NET_WM_STATE"), "the window to minimise")


def test_close_button_ends_the_launcher(launcher):
    window = launcher.window
    wait_until(window.mapped, "the window to show")
    launcher.dismiss_welcome()
    try:
        launcher.driver.find_element("id", "win-close").click()
    except WebDriverException:
        pass  # the session may end before the click is answered
    wait_until(lambda: window.id() is None, "the window to close")


def test_title_strip_drags_the_window(launcher):
    window = launcher.window
    wait_until(window.mapped, "the window to show")
    launcher.dismiss_welcome()
    x, y, width, height = window.geometry()
    # Real pointer input through the X server: press on the empty strip, move, release.
    launcher.display.x(["xdotool", "mousemove", str(x + width // 2), str(y + 10), "sleep", "0.2",
                        "mousedown", "1", "sleep", "0.5", "mousemove", "--sync", str(x + width // 2 + 150),
                        str(y + 90), "sleep", "0.3", "mouseup", "1"])
    wait_until(lambda: window.geometry()[:2] != (x, y), "the window to move")


def test_local_storage_written_just_before_closing_is_kept(start):
    first = start()
    first.driver.execute_script("localStorage.setItem('orvex-e2e-kept', 'yes')")
    first.close()  # at once: the page's storage is written a moment after the change
    second = start()
    assert second.driver.execute_script("return localStorage.getItem('orvex-e2e-kept')") == "yes"
