"""Drives the real launcher binary through WebKitWebDriver under Xvfb.

Every test gets its own X server (with openbox for minimising and centring), its
own HOME and XDG_DATA_HOME, and its own launcher and driver, each in a process
group that is killed with everything in it at the end. Every wait has a time limit.

A test build's seams, each named by a variable: ORVEX_TEST_CALL_LOG (set for every
launcher here: each page call as a JSON line, read back with Launcher.calls),
ORVEX_TEST_DIALOG_ANSWERS (queued chooser answers, a JSON path or null per line) and
ORVEX_TEST_REPLIES (scripted replies, only where the real command cannot serve)."""
import contextlib
import fcntl
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pytest
from selenium import webdriver
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("ORVEX_BUILD_DIR", os.path.join(ROOT, "build-test"))
BINARY = os.environ.get("ORVEX_LAUNCHER_BINARY", os.path.join(BUILD, "orvex-recomp-launcher"))
ARTIFACTS = os.environ.get("ORVEX_E2E_ARTIFACTS", os.path.join(BUILD, "e2e-artifacts"))
APP_NAME = "ORVEX Recomp"
WINDOW_TITLE = "Orvexia 4 Recomp"
SCREEN = (1920, 1080)
LIMIT = 60  # seconds for any one wait (generous: CI machines may be loaded or small)

RemoteConnection.set_timeout(LIMIT)


def wait_until(check, what, limit=LIMIT):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def whole_lines(path):
    """The lines of a file another program appends to, without a last line it is
    still writing (that one is read the next time); none while the file is not there."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return text[:text.rfind("\n") + 1].splitlines()


def ports_for_tests():
    """Ports below the kernel's range for "any free port": no program that asks
    the kernel for a free port is given one of them."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            lowest = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        lowest = 32768
    return range(max(1024, lowest - 12000), lowest)


PORTS = ports_for_tests()
PORT_LOCKS = os.path.join(tempfile.gettempdir(), "orvex-e2e-ports")


def bindable(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
        return True


class HeldPort:
    """A port on 127.0.0.1 kept for one test's use: a lock file beside those of
    every other test here says it is taken until release(), so that tests running
    side by side, in this run or another, never pick the same one. A port that
    something else has bound is passed over."""

    def __init__(self):
        os.makedirs(PORT_LOCKS, exist_ok=True)
        first = random.randrange(len(PORTS))
        for step in range(len(PORTS)):
            port = PORTS[(first + step) % len(PORTS)]
            lock = os.open(os.path.join(PORT_LOCKS, str(port)), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                os.close(lock)
                continue
            if bindable(port):
                self.number, self.lock = port, lock
                return
            os.close(lock)
        raise RuntimeError("no port left for the page tests")

    def release(self):
        if self.lock is not None:
            os.close(self.lock)
            self.lock = None


def listening(port):
    """Whether a socket listens on 127.0.0.1:port, seen without connecting to it."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        return any(fields[1] == wanted and fields[3] == "0A"
                   for fields in (line.split() for line in f.readlines()[1:]))


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        pass


class Display:
    """An Xvfb server on a free display, with openbox managing its windows."""

    def __init__(self, size=SCREEN):
        self.size = tuple(size)
        self.panel = None
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + LIMIT
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            kill_group(self.xvfb)
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.wm = self.start_openbox()
        try:
            wait_until(self.wm_ready, "openbox")
        except BaseException:
            self.close()  # nothing of a display that never came up is left running
            raise

    def start_openbox(self):
        return subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def wm_ready(self):
        # An openbox that ended before it managed the screen is started again.
        if self.wm.poll() is not None:
            self.wm = self.start_openbox()
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x(["xprop", "-root"])

    @contextlib.contextmanager
    def window_manager_held(self):
        """Stops openbox for the block: what windows ask of it waits in its queue and
        is handled, in order, once the block ends."""
        os.kill(self.wm.pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(self.wm.pid, signal.SIGCONT)

    def x(self, command):
        result = subprocess.run(command, env=dict(os.environ, DISPLAY=self.name), capture_output=True,
                                text=True, timeout=LIMIT)
        return result.stdout

    def window_named(self, title):
        for line in self.x(["xwininfo", "-root", "-tree"]).splitlines():
            if '"%s"' % title in line:
                return line.split()[0]
        return None

    def workarea(self):
        """The work area the window manager gives out: (x, y, width, height), or None."""
        _, _, value = self.x(["xprop", "-root", "_NET_WORKAREA"]).partition("=")
        numbers = [int(n) for n in value.replace(",", " ").split()]
        return tuple(numbers[:4]) if len(numbers) >= 4 else None

    def manages(self, window):
        """Whether the window manager has taken the window (an id as xwininfo gives it) on."""
        _, _, value = self.x(["xprop", "-root", "_NET_CLIENT_LIST"]).partition("#")
        return int(window, 16) in [int(n, 16) for n in value.replace(",", " ").split()]

    def add_bottom_panel(self, height):
        """A desktop panel along the bottom of the screen: a small window that reserves
        the strip, so that the window manager's work area leaves it out."""
        width, screen_height = self.size
        self.panel = subprocess.Popen(["xmessage", "-title", "orvex-panel", "panel"],
                                      env=dict(os.environ, DISPLAY=self.name), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        window = wait_until(lambda: self.window_named("orvex-panel"), "the panel's window")
        strut = ",".join(map(str, [0, 0, 0, height] + [0] * 6 + [0, width - 1]))
        wanted = (0, 0, width, screen_height - height)
        last_set = [0.0]

        def reserved():
            # A strut set while the window manager is still taking the window on can
            # go unseen by it: set again every second until the work area follows.
            # A window mapped while openbox was still starting can be left unmanaged
            # for good, its strut never read: such a window is mapped afresh.
            if self.workarea() == wanted:
                return True
            if time.monotonic() - last_set[0] >= 1:
                if last_set[0] and not self.manages(window):
                    self.x(["xdotool", "windowunmap", window, "windowmap", window])
                self.x(["xprop", "-id", window, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                        "_NET_WM_STRUT_PARTIAL", strut])
                last_set[0] = time.monotonic()
            return False

        wait_until(reserved, "the work area without the panel")

    def close(self):
        if self.panel:
            kill_group(self.panel)
        kill_group(self.wm)
        kill_group(self.xvfb)


class Window:
    """The launcher's window as the X server and the window manager see it."""

    def __init__(self, display):
        self.display = display

    def id(self):
        return self.display.window_named(WINDOW_TITLE)

    def info(self):
        window = self.id()
        if not window:
            return {}
        fields = {}
        for line in self.display.x(["xwininfo", "-id", window]).splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                fields[key.strip()] = value.strip()
        return fields

    def prop(self, name):
        window = self.id()
        return self.display.x(["xprop", "-id", window, name]) if window else ""

    def asked_size(self):
        """The size the window asks the window manager for: its least size, which
        GTK sets to the size it wants for a window that is not resizable."""
        for line in self.prop("WM_NORMAL_HINTS").splitlines():
            _, found, size = line.partition("program specified minimum size:")
            if found:
                width, _, height = size.strip().partition(" by ")
                return int(width), int(height)
        return None

    def sync_counter(self):
        """The counter the window sets when asked by a _NET_WM_SYNC_REQUEST."""
        _, _, value = self.prop("_NET_WM_SYNC_REQUEST_COUNTER").partition("=")
        return int(value.split(",")[0])

    def mapped(self):
        return self.info().get("Map State") == "IsViewable"

    def geometry(self):
        info = self.info()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))


class Launcher:
    """The launcher, started here, and a WebKitWebDriver session on it.

    The launcher's inspector server, which the driver speaks to, listens on a port
    this test holds. Left to itself the driver would start the launcher on a port it
    asked the kernel for and let go of again: with tests side by side, another
    driver could be handed that same port before the launcher bound it, and drive
    this test's launcher from then on."""

    def __init__(self, display, home, env, binary=BINARY):
        self.display = display
        self.home = home
        self.window = Window(display)
        self.call_log = os.path.join(home, "calls.log")
        self.process = self.driver_process = None
        self.ports = []
        launcher_env = dict(os.environ, DISPLAY=display.name, HOME=home,
                            XDG_DATA_HOME=os.path.join(home, "data"), ORVEX_AUTOMATION="1",
                            ORVEX_TEST_CALL_LOG=self.call_log)
        for name in ("ORVEX_LAUNCHER_OS", "ORVEX_LAUNCHER_STATE", "ORVEX_LAUNCHER_SCREEN", "ORVEX_LAUNCHER_PATHS",
                     "ORVEX_TEST_REPLIES", "ORVEX_TEST_DIALOG_ANSWERS", "ORVEX_TEST_RELEASE_BASE"):
            launcher_env.pop(name, None)
        # No test reaches the internet: unless a test gives its own feed, the
        # releases feed is a local file that is not there (the launcher offline).
        launcher_env["ORVEX_UPDATE_FEED"] = os.path.join(home, "no-releases-feed.json")
        launcher_env.update(env)
        try:
            self.ports.append(HeldPort())
            self.ports.append(HeldPort())
            inspector, driver = self.ports
            launcher_env["WEBKIT_INSPECTOR_SERVER"] = "127.0.0.1:%d" % inspector.number
            self.process = subprocess.Popen(
                [binary], env=launcher_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            self.driver_process = subprocess.Popen(
                ["WebKitWebDriver", "--port=%d" % driver.number, "--target=127.0.0.1:%d" % inspector.number],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            wait_until(lambda: listening(inspector.number) or self.process.poll() is not None,
                       "the launcher's inspector server")
            if self.process.poll() is not None:
                raise RuntimeError("the launcher ended at start-up (exit %d)" % self.process.returncode)
            wait_until(lambda: port_open(driver.number), "the driver to listen")
            options = Options()
            options.set_capability("browserName", APP_NAME)
            self.driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % driver.number, options=options)
            self.driver.set_script_timeout(LIMIT)
            WebDriverWait(self.driver, LIMIT).until(
                lambda d: d.execute_script("return document.readyState === 'complete' && !!window.__ORVEX__"))
        except BaseException:
            self.end_processes()
            raise

    def call(self, name, args=None):
        """Invokes a command from the page: ["ok", value] or ["err", error]."""
        return self.driver.execute_async_script(
            """const [name, args, done] = arguments;
            const call = args === null ? window.__ORVEX__.invoke(name) : window.__ORVEX__.invoke(name, args);
            call.then((v) => done(['ok', v]), (e) => done(['err', e]));""", name, args)

    def calls(self, name=None):
        """The page's calls so far, [{"cmd": ..., "args": ...}], optionally of one command."""
        calls = [json.loads(line) for line in whole_lines(self.call_log) if line.strip()]
        return [c for c in calls if name is None or c["cmd"] == name]

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def until(self, script, what, *args):
        """Waits until the script returns something true, and returns it."""
        return wait_until(lambda: self.driver.execute_script(script, *args), what)

    def started(self):
        """Waits for the page's start-up flow to end."""
        self.driver.execute_async_script("const done = arguments[0]; started.then(() => done(), () => done());")

    def dismiss_welcome(self):
        self.started()
        self.driver.execute_script("const w = document.getElementById('welcome'); if (w.open) w.close();")

    def close(self):
        """Closes the window as a player would, so that the launcher ends on its own
        (writing what it keeps on the way out), and ends whatever is left. A window
        the session can no longer reach (closed already, or its page gone) is not
        waited for."""
        try:
            self.driver.close()
            closed = True
        except Exception:
            closed = False
        try:
            self.driver.quit()
        except Exception:
            pass
        if closed:
            try:
                self.process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                pass
        self.end_processes()

    def end_processes(self):
        for process in (self.driver_process, self.process):
            if process:
                kill_group(process)
        for port in self.ports:
            port.release()


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


@pytest.fixture
def home():
    folder = tempfile.mkdtemp(prefix="orvex-e2e-")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def pytest_configure(config):
    config.addinivalue_line("markers", "screen(width, height): the size of the test's X screen (else %dx%d)"
                            % SCREEN)


@pytest.fixture
def display(request):
    marker = request.node.get_closest_marker("screen")
    server = Display(marker.args if marker else SCREEN)
    yield server
    server.close()


@pytest.fixture
def start(display, home):
    """start(env={}, binary=...) opens the launcher; it is closed at the end of the test."""
    started = []

    def open_launcher(env=None, binary=BINARY):
        launcher = Launcher(display, home, env or {}, binary)
        started.append(launcher)
        return launcher

    yield open_launcher
    for launcher in started:
        launcher.close()


@pytest.fixture
def launcher(start):
    return start()


def save_state(home, **fields):
    """Writes launcher.json into the test's data folder."""
    state = {
        "install": "", "mode": "files", "paths": {}, "saves": "install", "fsr": False, "dlss": False,
        "freeUp": False, "desktop": False, "startMenu": False, "originalsOffered": False, "onPlay": "hide",
        "mods": True, "showLog": False, "controlsHint": True, "cheats": True, "straightToGame": False,
        "disabledMods": [], "icon": None,
    }
    state.update(fields)
    folder = os.path.join(home, "data", "ORVEXRecomp")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "launcher.json"), "w") as f:
        json.dump(state, f)


def artifact_path(name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    return os.path.join(ARTIFACTS, name)
