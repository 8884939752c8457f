"""Memory of a build whose tool prints a great deal.

In the real window on a private Xvfb display, a first build started from the
page, its tool the stand-in game code printing 200 MB of short lines and then
one 300 MB line (without a break until its end), against the same launcher with
a tool that prints nothing, in one run. Measured: the peak memory of the
launcher and its web and network processes together (the build tool itself
left out), as the sum of each one's peak resident size (VmHWM) and as the
largest sum of their resident sizes sampled every 50 ms during the build; and
how long a call from the page takes while the build runs. Goal: a peak at most
1.2 times the quiet build's, and every call answered within 1 s.

    ORVEX_TARGETS=orvex-recomp-launcher bash scripts/build.sh -DORVEX_TEST_BUILD=ON
    /usr/bin/python3 bench/build_flood_bench.py"""
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
sys.dont_write_bytecode = True

from conftest import Display, Launcher, wait_until  # noqa: E402

SHORT_BYTES = 200 << 20
LONG_BYTES = 300 << 20
BUILD_LIMIT = 1800  # seconds: a flood on a loaded machine
NO_FEED = {"ORVEX_UPDATE_FEED": "http://127.0.0.1:9/feed"}  # the first build's update query fails at once
LAUNCHER = "orvex-recomp-la"  # the program name as the kernel keeps it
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


def launcher_pid(launcher):
    def find():
        table = children()
        todo = [launcher.driver_process.pid]
        while todo:
            pid = todo.pop()
            for child, (parent, name) in table.items():
                if parent == pid:
                    if name == LAUNCHER:
                        return child
                    todo.append(child)
        return None
    return wait_until(find, "the launcher process")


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
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script(
        "const [install, done] = arguments; options.install = install; chosen.files.base = '/dump/base.nsp';"
        "chosen.files.keys = '/dump/keys'; show('options'); loadOptions().then(() => done());", install)
    launcher.driver.find_element("id", "options-next").click()


def measure(display, scenario):
    """Peak KiB (sum of VmHWM, largest sampled sum of VmRSS), the calls' times in s (sorted), build seconds."""
    home = tempfile.mkdtemp(prefix="orvex-bench-")
    launcher = None
    try:
        install = os.path.join(home, "Games", "ORVEX Recomp")
        os.makedirs(install)
        with open(os.path.join(install, "stand-in.scenario"), "w") as f:
            f.write(scenario + "\n")
        launcher = Launcher(display, home, NO_FEED)
        launcher.driver.set_script_timeout(BUILD_LIMIT)
        root = launcher_pid(launcher)
        sampler = Sampler(root)
        sampler.start()
        started = time.monotonic()
        start_first_build(launcher, install)
        times, running = [], True
        while running:
            if time.monotonic() - started > BUILD_LIMIT:
                raise SystemExit("the build did not end within %d s" % BUILD_LIMIT)
            before = time.monotonic()
            _, running = launcher.driver.execute_async_script(CALL)
            times.append(time.monotonic() - before)
        seconds = time.monotonic() - started
        sampler.stopped.set()
        sampler.join()
        title = launcher.js("return document.getElementById('build-title').textContent")
        if title != "Your game is ready":
            raise SystemExit("the %s build ended with %r" % (scenario, title))
        peak = sum(status_kib(pid, "VmHWM") for pid in tree(root))
        return peak, sampler.peak, sorted(times), seconds
    finally:
        if launcher:
            launcher.close()
        shutil.rmtree(home, ignore_errors=True)


def main():
    display = Display()
    try:
        print("load average before: %s" % " ".join("%.2f" % n for n in os.getloadavg()))
        quiet = measure(display, "quiet")
        flood = measure(display, flood_scenario())
        print("load average after: %s" % " ".join("%.2f" % n for n in os.getloadavg()))
        for name, (hwm, sampled, times, seconds) in (("quiet tool", quiet), ("200 MB of lines and a 300 MB line", flood)):
            print("%s: peak %.0f MiB (sum of VmHWM), %.0f MiB (sampled); %d calls from the page: median %.3f s, "
                  "99th percentile %.3f s, slowest %.3f s, %d over 1 s; build %.0f s" % (
                      name, hwm / 1024, sampled / 1024, len(times), times[len(times) // 2],
                      times[len(times) * 99 // 100], times[-1], sum(t > 1 for t in times), seconds))
        ratio = flood[0] / quiet[0]
        sampled = flood[1] / quiet[1]
        print("peak memory ratio %.2f (sum of VmHWM), %.2f (sampled); goal <= 1.2%s" % (
            ratio, sampled, "" if max(ratio, sampled) <= 1.2 else " (NOT MET)"))
        print("slowest call during the flood %.3f s; goal <= 1 s%s" % (flood[2][-1], "" if flood[2][-1] <= 1 else
                                                                       " (NOT MET)"))
    finally:
        display.close()


if __name__ == "__main__":
    main()
