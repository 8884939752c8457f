"""What the launcher starts ends with it: a build's tools and what they start, the
game's answer to --version. A build whose processes outlive a killed launcher
keeps its install folder until they are gone. An uninstall whose launcher is
killed is finished by the next start. And a page whose process dies is loaded
again while the native side goes on."""
import json
import os
import signal

import pytest
from selenium.common.exceptions import WebDriverException

from conftest import wait_until, whole_lines
from page_tools import click, stand_in_game, stand_in_programs
from test_page_settings import settings_alone, uninstall_fixture

BUILD_LIMIT = 180  # seconds: a whole build on a busy machine


def children(pid):
    """The process's children, whichever of its threads started them."""
    found = []
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return found
    for thread in threads:
        try:
            with open("/proc/%d/task/%s/children" % (pid, thread)) as f:
                found += [int(child) for child in f.read().split()]
        except FileNotFoundError:
            pass
    return found


def command_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def arguments(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [part.decode(errors="replace") for part in f.read().split(b"\0")[:-1]]
    except FileNotFoundError:
        return []


def gone(pid):
    """True once the process has ended (a zombie has ended already)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except FileNotFoundError:
        return True
    return stat[stat.rfind(")") + 2] == "Z"


def web_process(pid):
    found = [child for child in children(pid) if command_name(child).startswith("WebKitWebProces")]
    assert len(found) == 1, found
    return found[0]


def plan_for(install):
    return {"mode": "files", "paths": {"base": "/dump/base.nsp", "keys": "/dump/keys"}, "install": install,
            "fsr": False, "dlss": False, "saves": "install", "fresh": False}


def write_scenario(install, name):
    os.makedirs(install, exist_ok=True)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write(name + "\n")


def hanging_build(launcher, install):
    """Starts a build whose stand-in tool hangs with a child of its own; answers the
    pids of the tool and of its child, once both run."""
    write_scenario(install, "hang")
    assert launcher.call("start_build", {"plan": plan_for(install)}) == ["ok", None]
    marker = os.path.join(install, "stand-in.grandchild")
    try:
        grandchild = wait_until(lambda: os.path.exists(marker) and open(marker).read().strip(),
                                "the stand-in tool to start its child", BUILD_LIMIT)
    except AssertionError:
        for name in ("logs/build_last.log", "stand-in.record"):
            path = os.path.join(install, name)
            print(name, open(path).read() if os.path.exists(path) else "(none)")
        raise
    with open(os.path.join(install, "stand-in.record")) as f:
        tool = json.loads(f.readlines()[-1])["pid"]
    return tool, int(grandchild)


def close_window(launcher):
    """The page's own Close button; the session ends with the window."""
    try:
        click(launcher, "win-close")
    except WebDriverException:
        pass


def all_gone(pids, what):
    wait_until(lambda: all(gone(pid) for pid in pids), what)


def test_closing_the_window_ends_the_build_with_everything_it_started(launcher, home):
    launcher.dismiss_welcome()
    install = os.path.join(home, "install")
    tool, grandchild = hanging_build(launcher, install)
    own = launcher.process.pid
    close_window(launcher)
    all_gone([own], "the launcher to end")
    all_gone([tool, grandchild], "the build's processes to end with the launcher")


def left_over_build(start, home):
    """Kills a launcher in the middle of a build whose tool has started a child of
    its own; answers the install folder and that child once the tool has ended."""
    first = start()
    first.dismiss_welcome()
    install = os.path.join(home, "install")
    tool, grandchild = hanging_build(first, install)
    os.kill(first.process.pid, signal.SIGKILL)
    all_gone([tool], "the build tool to end with its launcher")
    return install, grandchild


def test_a_killed_launcher_takes_its_tool_and_the_next_one_waits_for_the_rest(start, home):
    install, grandchild = left_over_build(start, home)
    # The tool's own child has no such tie; while it runs it holds the folder.
    assert not gone(grandchild)

    second = start()
    second.dismiss_welcome()
    write_scenario(install, "success")
    assert second.call("start_build", {"plan": plan_for(install)}) == ["err", "a build is already running"]
    os.kill(grandchild, signal.SIGKILL)
    all_gone([grandchild], "the left-over process to end")
    second.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.listen('build-events', (e) => e.payload.forEach(([name, payload]) => {
          if (name === 'build-done') window.__done = payload;
        })).then(() => done());""")
    assert second.call("start_build", {"plan": plan_for(install)}) == ["ok", None]
    assert wait_until(lambda: second.js("return window.__done"), "build-done", BUILD_LIMIT) == \
        {"ok": True, "message": ""}


def test_a_left_over_build_keeps_uninstall_and_play_out_of_its_folder(start, home):
    install, grandchild = left_over_build(start, home)
    try:
        second = start()
        second.dismiss_welcome()
        choices = {"install": install, "saves": "install", "keepSaves": False, "keepShots": False,
                   "keepMods": False, "launcher": False}
        assert second.call("uninstall", choices) == ["err", "A build is running. Uninstall when it has finished."]
        assert second.call("play", {"install": install}) == ["err", "A build is running. Play when it has finished."]
        for item in ("config.toml", "work/build.lock"):
            assert os.path.isfile(os.path.join(install, item)), item
    finally:
        os.kill(grandchild, signal.SIGKILL)
    all_gone([grandchild], "the left-over process to end")


# Prints the desktop folder, or, once the test asks for it, holds the uninstall
# that asked: it notes its pid and sleeps where the launcher waits for it.
HOLDING_XDG_USER_DIR = "\n".join([
    'if [ -e "$HOME/hold" ]; then',
    '  echo $$ > "$HOME/held.tmp" && mv "$HOME/held.tmp" "$HOME/held" && exec sleep 600',
    'fi',
    'echo "$HOME/Desktop"',
])


def held_pid(home):
    path = os.path.join(home, "held")
    return os.path.exists(path) and int(open(path).read())


def test_an_uninstall_killed_after_the_game_went_is_finished_by_the_next_start(start, home):
    install = uninstall_fixture(home)
    shortcuts = [os.path.join(home, "Desktop", "orvex-recomp.desktop"),
                 os.path.join(home, "data", "applications", "orvex-recomp.desktop")]
    for shortcut in shortcuts:
        os.makedirs(os.path.dirname(shortcut), exist_ok=True)
        with open(shortcut, "w") as f:
            f.write("[Desktop Entry]\n")
    stand_in_programs(home, {"xdg-user-dir": HOLDING_XDG_USER_DIR})
    first = settings_alone(start, home)
    first.started()
    click(first, "settings-uninstall")
    first.until("return document.getElementById('uninstall-dlg').open", "the uninstall popup")
    open(os.path.join(home, "hold"), "w").close()
    click(first, "uninstall-yes")
    # The shortcuts come after the install folder's items: the game is gone by now.
    held = wait_until(lambda: held_pid(home), "the uninstall to reach the shortcuts")
    assert first.js("return document.getElementById('uninstall-yes').disabled") is True
    assert sorted(os.listdir(install)) == ["screenshots"]
    os.kill(first.process.pid, signal.SIGKILL)
    try:
        os.kill(held, signal.SIGKILL)
    except ProcessLookupError:
        pass
    all_gone([held], "the held stand-in to end")
    os.remove(os.path.join(home, "hold"))

    data = os.path.join(home, "data", "ORVEXRecomp")
    assert os.path.exists(os.path.join(data, "launcher.json"))
    second = start({"PATH": os.path.join(home, "bin") + os.pathsep + os.environ["PATH"]})
    second.started()
    assert second.js("return [currentScreen(), inst]") == ["home", None]
    assert os.listdir(install) == ["screenshots"]
    for name in ("launcher.json", "play.json", "uninstall.json"):
        assert not os.path.exists(os.path.join(data, name)), name
    for shortcut in shortcuts:
        assert not os.path.exists(shortcut), shortcut


@pytest.mark.parametrize("ending", ["close", "kill"])
def test_a_hanging_version_query_ends_with_the_launcher(start, home, ending):
    install = os.path.join(home, "install")
    stand_in_game(os.path.join(install, "work", "build"), ["version-sleep 600000"])
    launcher = start()
    launcher.dismiss_welcome()
    own = launcher.process.pid
    launcher.js("window.__ORVEX__.invoke('install_info', {install: arguments[0]}); return true", install)
    game = os.path.join(install, "work", "build", "orvex")
    query = wait_until(lambda: [pid for pid in children(own) if arguments(pid) == [game, "--version"]],
                       "the version query to run")[0]
    if ending == "close":
        close_window(launcher)
    else:
        os.kill(own, signal.SIGKILL)
    all_gone([own], "the launcher to end")
    all_gone([query], "the version query to end with the launcher")


def kill_the_page(launcher):
    """Kills the page's process and waits until the page, loaded anew, has gone
    through its start-up once more (its calls say so). The WebDriver session ends
    with the page's process, so from here on only the launcher's records tell."""
    starts = len(launcher.calls("load_state"))
    os.kill(web_process(launcher.process.pid), signal.SIGKILL)
    wait_until(lambda: len(launcher.calls("load_state")) > starts, "the page to be loaded again")


def test_a_page_whose_process_dies_is_loaded_again(launcher):
    launcher.dismiss_welcome()
    own = launcher.process.pid
    dead = web_process(own)
    kill_the_page(launcher)
    assert not gone(own)
    assert web_process(own) != dead


def test_a_build_goes_on_while_its_page_is_loaded_again(launcher, home):
    launcher.dismiss_welcome()
    install = os.path.join(home, "install")
    write_scenario(install, "gate")
    assert launcher.call("start_build", {"plan": plan_for(install)}) == ["ok", None]
    log = os.path.join(install, "logs", "build_last.log")
    wait_until(lambda: any(line.startswith("> python") for line in whole_lines(log)), "the build tool to run",
               BUILD_LIMIT)
    kill_the_page(launcher)
    # The build was not touched: let it finish, and it finishes as if nothing happened.
    with open(os.path.join(install, "stand-in.gate"), "w"):
        pass
    wait_until(lambda: "extracting add-ons" in whole_lines(log), "the build to finish", BUILD_LIMIT)
    assert "built" in whole_lines(log)
    assert os.path.isfile(os.path.join(install, "work", "build", "orvex"))
