"""Small helpers of the page tests: stand-in programs on PATH, scripted replies,
queued chooser answers, screenshots, the count of the build's deliveries, and
small desktops with the page's elements as they lie on the X screen."""
import collections
import json
import os
import shutil
import stat

import pytest

from conftest import BINARY, BUILD, artifact_path, wait_until

STANDIN_GAME = os.path.join(BUILD, "tests", "standin", "orvex")


def copied_launcher(home, files):
    """A copy of the launcher with a resource folder of its own, holding `files`
    ({path inside the folder: text}); returns the copy's path."""
    tree = os.path.join(home, "t")
    resources = os.path.join(tree, "lib", "ORVEX Recomp")
    for name, text in files.items():
        path = os.path.join(resources, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    binary = os.path.join(tree, "bin", "orvex-recomp-launcher")
    os.makedirs(os.path.dirname(binary), exist_ok=True)
    shutil.copy2(BINARY, binary)
    return binary


def stand_in_programs(home, programs):
    """Writes shell stand-ins ({name: script body}) into HOME/bin; returns a PATH with them first."""
    folder = os.path.join(home, "bin")
    os.makedirs(folder, exist_ok=True)
    for name, body in programs.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, stat.S_IRWXU)
    return folder + os.pathsep + os.environ["PATH"]


def write_lines(home, name, lines):
    path = os.path.join(home, name)
    with open(path, "w") as f:
        for line in lines:
            f.write(json.dumps(line) + "\n")
    return path


# Every reply each command can send, written by the unit test of the same name
# from the native serialisers.
REPLY_SHAPES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reply_shapes.json")


def json_kind(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    return {str: "string", list: "list", dict: "object"}[type(value)]


def fits(value, samples):
    """Whether `value` has the keys and JSON types of the samples: an object those
    of one sample object, each of its values one of that key's samples; each item
    of a list one of the samples' items."""
    same = [s for s in samples if json_kind(s) == json_kind(value)]
    if isinstance(value, dict):
        same = [s for s in same if set(s) == set(value)]
        return bool(same) and all(fits(value[key], [s[key] for s in same]) for key in value)
    if isinstance(value, list):
        items = [item for s in same for item in s]
        return bool(same) and all(fits(item, items) for item in value)
    return bool(same)


def sent_shape(command, reply):
    """The reply, when `command` really sends one of its keys and types; else the test stops."""
    with open(REPLY_SHAPES, encoding="utf-8") as f:
        shapes = json.load(f)
    assert command in shapes, "no command named " + command
    assert fits(reply, shapes[command]), "%s never answers %s; its replies look like %s" % (
        command, json.dumps(reply), json.dumps(shapes[command]))
    return reply


def scripted(home, *replies):
    """Scripted replies, each in a shape its command really sends; every use says
    why the real command cannot serve."""
    for line in replies:
        if "err" in line:
            assert isinstance(line["err"], str), "an error is one sentence: " + json.dumps(line)
        else:
            sent_shape(line["cmd"], line["ok"])
    return write_lines(home, "replies.jsonl", replies)


def chooser_answers(home, *answers):
    return write_lines(home, "answers.jsonl", answers)


def drawn(launcher):
    """Returns once the page has drawn a frame since the call: what is on screen is drawn."""
    launcher.driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def screenshot(launcher, name):
    drawn(launcher)
    launcher.driver.get_screenshot_as_file(artifact_path(name))


def text(launcher, element_id):
    return launcher.js("return document.getElementById(arguments[0]).textContent", element_id)


def click(launcher, element_id):
    launcher.driver.find_element("id", element_id).click()


def stand_in_game(build, steps):
    """Puts the stand-in game into the folder with its steps (one a line); returns the folder."""
    os.makedirs(build, exist_ok=True)
    shutil.copy2(STANDIN_GAME, os.path.join(build, "orvex"))
    with open(os.path.join(build, "orvex.standin"), "w") as f:
        f.write("".join(step + "\n" for step in steps))
    return build


# A build's events reach the page gathered into build-events deliveries; tests
# may still send each on its own.
BUILD_EVENTS = ["build-events", "build-steps", "build-step", "build-progress", "build-file", "build-log", "build-done"]


def count_build_deliveries(launcher):
    """From now on the page counts its deliveries of build events in window.__deliveries:
    how many, the times of the first and the last (ms), and how many came in each second."""
    launcher.driver.execute_async_script(
        """const [names, done] = arguments;
        const counted = window.__deliveries = {count: 0, first: null, last: null, seconds: new Map()};
        const count = () => {
          const now = performance.now(), second = Math.floor(now / 1000);
          counted.count += 1;
          counted.first = counted.first === null ? now : counted.first;
          counted.last = now;
          counted.seconds.set(second, (counted.seconds.get(second) || 0) + 1);
        };
        Promise.all(names.map((name) => window.__ORVEX__.listen(name, count))).then(() => done());""",
        BUILD_EVENTS)


def build_deliveries(launcher):
    """What count_build_deliveries counted: how many, over how many seconds, and the most in one second."""
    count, first, last, most = launcher.js("""const d = window.__deliveries;
        return [d.count, d.first, d.last, Math.max(0, ...d.seconds.values())]""")
    return count, ((last - first) / 1000 if count else 0), most


# Desktops smaller than the launcher's window: the X screen, the height of a panel
# along its bottom and the launcher's environment; then the window's place and size
# on the X screen in its own pixels (the whole work area where that is below 900 x 600
# logical pixels) and the page's viewport in CSS pixels (zoomed out to 900 x 600 or more).
Desktop = collections.namedtuple("Desktop", "name screen panel env window page")
SMALL_DESKTOPS = {d.name: d for d in [
    Desktop("1280x720", (1280, 720), 0, {}, (90, 0, 1100, 720), (1100, 720)),
    Desktop("1024x600", (1024, 600), 0, {}, (0, 0, 1024, 600), (1024, 600)),
    Desktop("1366x768-panel", (1366, 768), 48, {}, (133, 0, 1100, 720), (1100, 720)),
    Desktop("1024x600-panel", (1024, 600), 48, {}, (0, 0, 1024, 552), (1114, 600)),
    Desktop("800x480", (800, 480), 0, {}, (0, 0, 800, 480), (1001, 600)),
    # 960 x 540 logical pixels.
    Desktop("1920x1080-scale2", (1920, 1080), 0, {"GDK_SCALE": "2"}, (0, 0, 1920, 1080), (1067, 600)),
    # The page zoomed out by the text scale and the small screen together.
    Desktop("800x480-text1.5", (800, 480), 0, {"GDK_DPI_SCALE": "1.5"}, (0, 0, 800, 480), (1000, 600)),
]}


def desktops(*names):
    """The named desktops as test parameters, each on an X screen of its size."""
    return [pytest.param(SMALL_DESKTOPS[name], marks=pytest.mark.screen(*SMALL_DESKTOPS[name].screen), id=name)
            for name in names]


def set_up_desktop(display, desktop):
    """Gives the display the desktop's panel; returns the launcher's environment there."""
    if desktop.panel:
        display.add_bottom_panel(desktop.panel)
    return desktop.env


def workarea(display):
    """What the window manager leaves free: (x, y, width, height) in X screen pixels."""
    return display.workarea() or (0, 0) + display.size


# The page's viewport in CSS pixels with the fraction that a zoom leaves, which
# innerWidth and innerHeight drop.
VIEWPORT = "[visualViewport.width, visualViewport.height]"


def screen_box(window, rect, viewport):
    """A box of the page (CSS px: left, top, right, bottom) on the X screen, given the
    window's place and size there and the page's viewport: the page's zoom and the
    desktop's scale lie in the ratio of the two."""
    x, y, width, height = window
    across, down = width / viewport[0], height / viewport[1]
    left, top, right, bottom = rect
    return (x + left * across, y + top * down, x + right * across, y + bottom * down)


def inside(box, area, slack=1):
    """Whether a box (left, top, right, bottom) lies within an area (x, y, width, height),
    give or take the pixel that rounding leaves."""
    x, y, width, height = area
    left, top, right, bottom = box
    return left >= x - slack and top >= y - slack and right <= x + width + slack and bottom <= y + height + slack


def window_within_workarea(launcher):
    """The window's place and size on the X screen once it shows, which must lie within the work area."""
    x, y, width, height = wait_until(lambda: launcher.window.mapped() and launcher.window.geometry(),
                                     "the window's geometry")
    area = workarea(launcher.display)
    assert inside((x, y, x + width, y + height), area), \
        "the window %s leaves the work area %s" % ((x, y, width, height), area)
    return (x, y, width, height)


def element_on_screen(launcher, element_id):
    """The element's box on the X screen, which must lie within the work area."""
    rect, viewport = launcher.js("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                                 "return [[r.left, r.top, r.right, r.bottom], " + VIEWPORT + "]", element_id)
    box = screen_box(launcher.window.geometry(), rect, viewport)
    area = workarea(launcher.display)
    assert inside(box, area), "%s lies at %s, outside the work area %s" % (element_id, box, area)
    return box


def click_on_screen(launcher, element_id):
    """A real click through the X server in the middle of the element where it lies on the screen."""
    left, top, right, bottom = element_on_screen(launcher, element_id)
    launcher.display.x(["xdotool", "mousemove", str(round((left + right) / 2)), str(round((top + bottom) / 2)),
                        "click", "1"])
