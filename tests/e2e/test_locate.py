"""Locating an install through the system's folder chooser: the command waits
for the dialog on a worker while the window goes on answering. (Choosing a
folder is covered with a scripted choice in the unit tests.)"""
from conftest import wait_until

DIALOG_TITLE = "Locate installed game"


def start_locate(launcher):
    """Calls locate_installed_game without a path; the answer lands in window.__located."""
    launcher.driver.execute_script(
        """window.__located = null;
        window.__ORVEX__.invoke('locate_installed_game', {})
          .then((v) => { window.__located = ['ok', v]; }, (e) => { window.__located = ['err', e]; });""")


def dialog_open(launcher):
    return '"%s"' % DIALOG_TITLE in launcher.display.x(["xwininfo", "-root", "-tree"])


def answer(launcher):
    wait_until(lambda: launcher.driver.execute_script("return window.__located") is not None, "the answer")
    return launcher.driver.execute_script("return window.__located")


def keys_to_dialog(launcher, *steps):
    """xdotool steps for the chooser, once the window manager has given it the keyboard."""
    window = launcher.display.x(["xdotool", "search", "--name", DIALOG_TITLE]).split()[0]
    launcher.display.x(["xdotool", "windowactivate", "--sync", window, *steps])


def test_cancelled_chooser_answers_no_folder_and_the_window_keeps_answering(launcher):
    start_locate(launcher)
    wait_until(lambda: dialog_open(launcher), "the folder chooser")
    # The main loop is free while the chooser is open.
    assert launcher.call("launcher_version") == ["ok", "1.6.2"]
    assert launcher.driver.execute_script("return window.__located") is None
    keys_to_dialog(launcher, "key", "Escape")
    assert answer(launcher) == ["err", "No folder chosen."]
    wait_until(lambda: not dialog_open(launcher), "the chooser to close")

