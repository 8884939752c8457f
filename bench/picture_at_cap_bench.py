"""How long the page waits for a picture the launcher serves at its size cap.

In the real window on a private Xvfb display: a bitmap just under the cap, a file
of the cap's size that is not a picture, and the baseline, a 4K bitmap (33 MB),
each loaded into an Image through the page's asset URL, best and worst of five.
Goal: a file at the cap is shown or refused within 2 s. The load average is
printed beside the figures.

    ORVEX_TARGETS=orvex-recomp-launcher bash scripts/build.sh -DORVEX_TEST_BUILD=ON
    /usr/bin/python3 bench/picture_at_cap_bench.py"""
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
sys.dont_write_bytecode = True

from conftest import Display, Launcher  # noqa: E402

CAP = 40 << 20
ROUNDS = 5
LOAD = """const [url, done] = arguments;
const start = performance.now();
const picture = new Image();
picture.onload = () => done(['shown', performance.now() - start]);
picture.onerror = () => done(['refused', performance.now() - start]);
picture.src = url + '?' + Math.random();"""


def bitmap(path, width, height):
    """A 32-bit bitmap, written row by row."""
    row = bytes((n * 7) % 251 for n in range(width * 4))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(row) * height, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(row) * height, 2835, 2835, 0, 0))
        for _ in range(height):
            f.write(row)
    return path


def not_a_picture(path, size):
    with open(path, "wb") as f:
        for _ in range(size >> 20):
            f.write(os.urandom(1 << 20))
    return path


def timed(launcher, path, expected):
    url = launcher.js("return assetUrl(arguments[0])", path)
    times = []
    for _ in range(ROUNDS):
        outcome, millis = launcher.driver.execute_async_script(LOAD, url)
        if outcome != expected:
            raise SystemExit("%s was %s, not %s" % (os.path.basename(path), outcome, expected))
        times.append(millis / 1000)
    return min(times), max(times)


def main():
    home = tempfile.mkdtemp(prefix="orvex-bench-")
    display = Display()
    launcher = None
    try:
        shots = os.path.join(home, "shots", "screenshots")
        os.makedirs(shots)
        baseline = bitmap(os.path.join(shots, "4k.bmp"), 3840, 2160)
        at_cap = bitmap(os.path.join(shots, "at-cap.bmp"), 4096, (CAP - 54) // (4096 * 4))
        junk = not_a_picture(os.path.join(shots, "at-cap.png"), CAP)
        launcher = Launcher(display, home, {})
        launcher.driver.set_script_timeout(120)
        base = timed(launcher, baseline, "shown")
        print("load average %s" % " ".join("%.2f" % n for n in os.getloadavg()))
        print("4K bitmap (%d bytes), baseline: best %.2f s, worst %.2f s" % ((os.path.getsize(baseline),) + base))
        for name, path, expected in [("bitmap at the cap", at_cap, "shown"), ("not a picture, at the cap", junk,
                                                                               "refused")]:
            best, worst = timed(launcher, path, expected)
            print("%s (%d bytes): best %.2f s, worst %.2f s, %.2f times the baseline; goal: within 2 s%s" % (
                name, os.path.getsize(path), best, worst, best / base[0], "" if worst <= 2 else " (NOT MET)"))
    finally:
        if launcher:
            launcher.close()
        display.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
