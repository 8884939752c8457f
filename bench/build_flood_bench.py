"""Memory of a build whose tool prints a great deal.

In the real window on a private Xvfb display, a first build started from the
page, its tool the stand-in game code printing 200 MB of short lines and then
one 300 MB line (without a break until its end), and again printing 1.6 million
lines of which three in four are protocol lines (a file starting, the step's
progress, a file finishing), against the same launcher with a tool that prints
nothing, in one run. Measured: the peak memory of the launcher and of its web
process, each alone and together with the network process (the build tool itself
left out), as the sum of each one's peak resident size (VmHWM) and as the
largest sum of their resident sizes sampled every 50 ms during the build; how
long a call from the page takes while the build runs; and how many deliveries of
build events the page gets a second. Goal: a peak at most 1.2 times the quiet
build's, every call answered within 1 s, and about ten deliveries a second at most.

    ORVEX_TARGETS=orvex-recomp-launcher bash scripts/build.sh -DORVEX_TEST_BUILD=ON
    /usr/bin/python3 bench/build_flood_bench.py [log] [protocol]   (both floods when none is named)"""
import os
import shutil
import sys
import tempfile
import threading
import time

from selenium.common.exceptions import TimeoutException
from urllib3.exceptions import ReadTimeoutError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
sys.dont_write_bytecode = True

from conftest import Display, Launcher  # noqa: E402
from page_tools import build_deliveries, count_build_deliveries  # noqa: E402

PROTOCOL_LINES = 1_600_000
SHORT_BYTES = 200 << 20
LONG_BYTES = 300 << 20
BUILD_LIMIT = 1800  # seconds: a flood on a loaded machine
NO_FEED = {"ORVEX_UPDATE_FEED": "http://127.0.0.1:9/feed"}  # the first build's update query fails at once
WEB = "WebKitWebProces"  # the web process's name as the kernel keeps it
CALL = """const done = arguments[0];
const start = performance.now();
invoke('launcher_version').then(() => done([performance.now() - start, buildRunning]),
                                () => done([performance.now() - start, buildRunning]));"""


def flood_scenario():
    """The stand-in's scenario for about SHORT_BYTES of short lines and the long line."""
    count = SHORT_BYTES // 64
    line = "flood line %d of %d: cc -O2 -c src/game/part_%d.c\n"
    size = sum(len(line % (n, count, n)) for n in range(0, count, 1000)) * 1000
    return "flood:%d:%d" % (count * SHORT_BYTES // size, LONG_BYTES)


def children():
    """Each process's parent and program name."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        table[int(entry)] = (parent, name)
    return table


def tree(root):
    """`root` and its descendants, without the build tools (Python) the launcher runs."""
    table = children()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(child for child, (parent, name) in table.items() if parent == pid and
                    not name.startswith("python"))
    return found


def status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_process(root):
    table = children()
    return next((pid for pid in tree(root) if table.get(pid, (0, ""))[1] == WEB), None)


class Sampler(threading.Thread):
    """The largest sum of the tree's resident sizes, every 50 ms until stopped."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root, self.peak, self.stopped = root, 0, threading.Event()
        self.pids = set()

    def run(self):
        while not self.stopped.wait(0.05):
            pids = tree(self.root)
            self.pids.update(pids)
            self.peak = max(self.peak, sum(status_kib(pid, "VmRSS") for pid in pids))


def start_first_build(launcher, install):
    launcher.driver.execute_async_script(
        "const [install, done] = arguments; options.install = install; chosen.files.base = '/dump/base.nsp';"
        "chosen.files.keys = '/dump/keys'; show('options'); loadOptions().then(() => done());", install)
    launcher.driver.find_element("id", "options-next").click()


def measure(display, scenario):
    """Peak KiB (sum of VmHWM, largest sampled sum of VmRSS, the launcher's and the web process's VmHWM), the
    calls' times in s (sorted), build seconds, and the deliveries (all, over how many seconds, most in one second)."""
    home = tempfile.mkdtemp(prefix="orvex-bench-")
    launcher = None
    try:
        install = os.path.join(home, "Games", "ORVEX Recomp")
        os.makedirs(install)
        with open(os.path.join(install, "stand-in.scenario"), "w") as f:
            f.write(scenario + "\n")
        launcher = Launcher(display, home, NO_FEED)
        launcher.driver.set_script_timeout(BUILD_LIMIT)
        root = launcher.process.pid
        web = web_process(root)
        sampler = Sampler(root)
        sampler.start()
        started = time.monotonic()
        launcher.dismiss_welcome()
        count_build_deliveries(launcher)
        start_first_build(launcher, install)
        times, running = [], True
        while running:
            if time.monotonic() - started > BUILD_LIMIT:
                raise SystemExit("the build did not end within %d s" % BUILD_LIMIT)
            before = time.monotonic()
            try:
                _, running = launcher.driver.execute_async_script(CALL)
            except (ReadTimeoutError, TimeoutException):
                pass  # the page did not answer within the driver's time: counted, and asked again
            times.append(time.monotonic() - before)
        seconds = time.monotonic() - started
        sampler.stopped.set()
        sampler.join()
        title = launcher.js("return document.getElementById('build-title').textContent")
        if title != "Your game is ready":
            raise SystemExit("the %s build ended with %r" % (scenario, title))
        peak = sum(status_kib(pid, "VmHWM") for pid in tree(root))
        deliveries = build_deliveries(launcher)
        own = (status_kib(root, "VmHWM"), status_kib(web, "VmHWM") if web else 0)
        return (peak, sampler.peak) + own, sorted(times), seconds, deliveries
    finally:
        if launcher:
            launcher.close()
        shutil.rmtree(home, ignore_errors=True)


def main():
    display = Display()
    try:
        print("load average before: %s" % " ".join("%.2f" % n for n in os.getloadavg()))
        floods = {"log": ("200 MB of lines and a 300 MB line", flood_scenario()),
                  "protocol": ("1.6 million lines, three in four protocol lines", "protocol:%d" % PROTOCOL_LINES)}
        chosen = sys.argv[1:] or list(floods)
        runs = [("quiet tool", measure(display, "quiet"))]
        runs += [(floods[name][0], measure(display, floods[name][1])) for name in chosen]
        print("load average after: %s" % " ".join("%.2f" % n for n in os.getloadavg()))
        for name, (peaks, times, seconds, (deliveries, spread, most)) in runs:
            hwm, sampled, own, web = peaks
            print("%s: peak %.0f MiB (sum of VmHWM), %.0f MiB (sampled), launcher %.0f MiB, web process %.0f MiB; "
                  "%d calls from the page: median %.3f s, 99th percentile %.3f s, slowest %.3f s, %d over 1 s; "
                  "%d deliveries of build events, %.1f a second, at most %d in one second; build %.0f s" % (
                      name, hwm / 1024, sampled / 1024, own / 1024, web / 1024, len(times), times[len(times) // 2],
                      times[len(times) * 99 // 100], times[-1], sum(t > 1 for t in times), deliveries,
                      deliveries / max(spread, 1), most, seconds))
        quiet = runs[0][1][0]
        for name, (peaks, times, _, (_, _, most)) in runs[1:]:
            ratios = [peak / base for peak, base in zip(peaks, quiet)]
            met = max(ratios) <= 1.2 and times[-1] <= 1 and most <= 11
            print("%s: peak memory ratio %.2f (sum of VmHWM), %.2f (sampled), %.2f (launcher), %.2f (web process); "
                  "goal <= 1.2; slowest call %.3f s, goal <= 1 s; at most %d deliveries in one second, goal about "
                  "10%s" % ((name,) + tuple(ratios) + (times[-1], most, "" if met else " (NOT MET)")))
    finally:
        display.close()


if __name__ == "__main__":
    main()
