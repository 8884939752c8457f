"""The Build screen: its events drawn into steps, bar, file panel and log, and
the ends of a real build run by the stand-in game code."""
import json
import os

import pytest
from selenium.webdriver.common.action_chains import ActionChains

from conftest import wait_until
from page_tools import build_deliveries, click, count_build_deliveries, screenshot, text
from test_page_looks import ask_for_reduced_motion

BUILD_LIMIT = 180  # seconds: a whole build on a busy machine
NO_FEED = {"ORVEX_UPDATE_FEED": "http://127.0.0.1:9/feed"}  # nothing listens there: the offer query fails at once


def emit(launcher, event, payload):
    assert launcher.call("test_emit", {"event": event, "payload": json.dumps(payload)}) == ["ok", None]


def settle(launcher):
    # Events reach the page in the order they were sent: once a mark sent behind
    # them has arrived, every one of them has been handled.
    launcher.driver.execute_async_script(
        """const done = arguments[0];
        const listening = window.__ORVEX__.listen('test-mark', () => listening.then((stop) => { stop(); done(); }));
        listening.then(() => window.__ORVEX__.invoke('test_emit', {event: 'test-mark', payload: 'null'}));""")


STEPS = [
    {"id": "copy", "label": "Copying", "seconds": 10, "parts": {"copy": [0, 1, "Copying game files", "bytes+files"]}},
    {"id": "compile", "label": "Compiling", "seconds": 30,
     "parts": {"compile:x": [0, 0.5, "Compiling part x", ""], "compile": [0.5, 1, "Compiling", ""]}},
]


def bar(launcher):
    return launcher.js("""return [document.getElementById('build-pct').textContent,
        document.getElementById('build-bar').getAttribute('aria-valuenow'),
        document.getElementById('build-now').textContent]""")


def test_build_events_draw_steps_bar_files_and_log(launcher):
    launcher.dismiss_welcome()
    # The events of a running build, without the build: the page state of one.
    launcher.js("build = {steps: [], started: Date.now(), kind: 'rebuild'}; show('build'); setBuildRunning(true);"
                "resetBuildScreen('rebuild');")
    emit(launcher, "build-steps", STEPS)
    emit(launcher, "build-step", {"id": "copy", "state": "start"})
    emit(launcher, "build-step", {"id": "nope", "state": "done"})
    emit(launcher, "build-progress", {"step": "copy", "done": 5, "total": 10, "what": "3/7"})
    settle(launcher)
    assert launcher.js("return Array.from(document.querySelectorAll('#build-steps li')).map((li) => "
                       "[li.textContent, li.dataset.state])") == [["Copying", "start"], ["Compiling", ""]]
    assert bar(launcher) == ["12%", "12", "Copying game files · 3 of 7 files"]
    # Less done later never moves the bar back; a step without a part is ignored.
    emit(launcher, "build-progress", {"step": "copy", "done": 2, "total": 10, "what": "1/7"})
    emit(launcher, "build-progress", {"step": "link", "done": 1, "total": 2, "what": ""})
    settle(launcher)
    assert bar(launcher) == ["12%", "12", "Copying game files · 1 of 7 files"]
    emit(launcher, "build-step", {"id": "copy", "state": "done"})
    emit(launcher, "build-step", {"id": "compile", "state": "start"})
    emit(launcher, "build-progress", {"step": "compile", "done": 1, "total": 2, "what": "x"})
    settle(launcher)
    assert bar(launcher) == ["43%", "43", "Compiling part x · 1 of 2"]
    emit(launcher, "build-progress", {"step": "compile", "done": 1, "total": 4, "what": "y"})
    settle(launcher)
    assert bar(launcher) == ["71%", "71", "Compiling · 1 of 4"]
    emit(launcher, "build-progress", {"step": "download", "done": 0, "total": 5 * 1024 * 1024, "what": "FidelityFX"})
    settle(launcher)
    assert bar(launcher)[2] == "Compiling · 1 of 4"  # no part for the download: nothing changes

    emit(launcher, "build-file", {"kind": "count", "key": "", "seconds": 0, "name": "", "n": 3})
    emit(launcher, "build-file", {"kind": "start", "key": "k1", "seconds": 60, "name": "<b>a.c</b>", "n": 0})
    emit(launcher, "build-file", {"kind": "done", "key": "k9", "seconds": 0, "name": "", "n": 0})
    settle(launcher)
    launcher.until("return document.querySelectorAll('#files-rows .file-name').length === 1", "the file row")
    assert launcher.js("return [document.getElementById('files-panel').hidden, "
                       "document.querySelector('#files-rows .file-name').textContent, "
                       "document.getElementById('files-count').textContent, "
                       "document.getElementById('files-at-once').textContent]") == [
        False, "<b>a.c</b>", "1 of 3 files", "1 at once"]
    screenshot(launcher, "build-running.png")

    line = "x" * 29999
    for n in range(3):
        emit(launcher, "build-log", [line[:-1] + str(n)])
    settle(launcher)
    log = text(launcher, "build-log")
    assert len(log) == 40000 and log.endswith("x2\n")
    click(launcher, "build-details")
    assert launcher.js("return [document.getElementById('build-log').hidden, "
                       "document.getElementById('build-details').textContent]") == [False, "Hide details"]

    # The compile step's end stops the panel; the build's end closes an open stop question.
    emit(launcher, "build-step", {"id": "compile", "state": "failed"})
    click(launcher, "build-cancel")
    emit(launcher, "build-done", {"ok": False, "message": "cancelled"})
    settle(launcher)
    assert launcher.js("return [document.getElementById('files-panel').hidden, "
                       "document.getElementById('stop').open, document.getElementById('build-title').textContent]") == [
        True, False, "Stopped"]
    assert not launcher.calls("cancel_build")


def test_events_of_a_build_this_page_did_not_start_are_ignored(launcher):
    launcher.dismiss_welcome()
    errors = launcher.js("window.__errors = []; window.addEventListener('error', (e) => window.__errors.push(e.message));"
                         "return window.__errors")
    assert errors == []
    emit(launcher, "build-file", {"kind": "count", "key": "", "seconds": 0, "name": "", "n": 3})
    emit(launcher, "build-log", ["stray"])
    emit(launcher, "build-done", {"ok": True, "message": ""})
    settle(launcher)
    assert launcher.js("return [window.__errors, currentScreen(), inst, buildRunning, "
                       "document.getElementById('build-next').hidden]") == [[], "home", None, False, True]
    assert not launcher.calls("save_state")


def write_scenario(install, name):
    os.makedirs(install, exist_ok=True)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write(name + "\n")


def options_loaded(start, home, scenario, env=None):
    """The Options screen of a first build, once its free space and graphics card have answered."""
    install = os.path.join(home, "Games", "ORVEX Recomp")
    write_scenario(install, scenario)
    launcher = start(dict(NO_FEED, **(env or {})))
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script(
        "const [install, done] = arguments; options.install = install; chosen.files.base = '/dump/base.nsp';"
        "chosen.files.keys = '/dump/keys'; show('options'); loadOptions().then(() => done());", install)
    assert not launcher.js("return document.getElementById('options-next').classList.contains('not-ready')")
    return launcher, install


def begin_build(start, home, scenario, env=None):
    launcher, install = options_loaded(start, home, scenario, env)
    click(launcher, "options-next")
    assert launcher.js("return currentScreen()") == "build"
    return launcher, install


def build_ended(launcher):
    return wait_until(lambda: not launcher.js("return buildRunning"), "the build to end", BUILD_LIMIT)


def ending(launcher):
    return launcher.js("""return [document.getElementById('build-title').textContent,
        document.getElementById('build-lead').textContent, document.getElementById('build-next').textContent.trim(),
        document.getElementById('build-details').hidden, document.getElementById('build-log').hidden,
        document.getElementById('build-back').hidden]""")


def test_a_failed_build_shows_its_long_last_line_cut_and_opens_the_log(start, home):
    launcher, install = begin_build(start, home, "fail-long")
    build_ended(launcher)
    title, lead, button, details_hidden, log_hidden, back_hidden = ending(launcher)
    assert (title, button, details_hidden, log_hidden, back_hidden) == (
        "The build stopped", "Build again", False, False, False)
    assert lead.startswith("the last problem, told at length: word") and lead.endswith("…") and len(lead) == 138
    assert text(launcher, "build-log").endswith("word \n")
    # The first query is the first run's launcher offer; the build asks for the newest game code.
    assert launcher.calls("check_updates")[-1]["args"] == {"install": install, "built": "", "fresh": True}
    assert not launcher.calls("save_state")
    screenshot(launcher, "build-failed.png")
    click(launcher, "build-back")
    assert launcher.js("return currentScreen()") == "options"


def test_a_tool_printing_a_great_deal_leaves_the_page_log_bounded(start, home):
    lines = 200000
    launcher, install = options_loaded(start, home, "flood:%d:%d" % (lines, 3 << 20))
    count_build_deliveries(launcher)
    click(launcher, "options-next")
    build_ended(launcher)
    assert ending(launcher)[0] == "Your game is ready"
    log = text(launcher, "build-log")
    assert len(log) <= 60000
    # The lines came gathered, the long line cut with its mark, and the end of the build arrived.
    assert build_deliveries(launcher)[0] < lines / 100
    assert "x" * 100 + "…\nthe flood is over\n" in log
    assert "extracting add-ons\n" in log


def test_a_tool_printing_protocol_lines_by_the_hundred_thousand_leaves_the_page_right_and_at_its_pace(start, home):
    lines = 200000
    files = lines // 4
    launcher, install = options_loaded(start, home, "protocol-gate:%d" % lines)
    count_build_deliveries(launcher)
    click(launcher, "options-next")
    # Everything the tool printed before its last progress line has been handled once that shows.
    last = launcher.js("return 'Compiling · ' + count(arguments[0]) + ' of ' + count(arguments[0])", files)
    launcher.until("return document.getElementById('build-now').textContent === arguments[0]", "the flood's end",
                   last)
    assert steps_drawn(launcher) == [["Prepare", "done", "tick"], ["Compile", "start", "spinner"],
                                     ["Link", "done", "tick"], ["Copying DLC", "", "ring"]]
    assert launcher.js("return document.getElementById('build-pct').textContent") == "97%"
    # Three files still compile, the newest, and every other one was counted.
    launcher.until("""return Array.from(document.querySelectorAll('#files-rows .file-name'),
        (row) => row.textContent).sort().join() === arguments[0]""", "the newest files",
                   ",".join(sorted("src/game/part_%d.cpp" % n for n in range(files - 3, files))))
    assert launcher.js("""return ['files-count', 'files-at-once', 'files-foot'].map((id) =>
        document.getElementById(id).textContent).concat(compiling.running.size)""") == [
        launcher.js("return count(arguments[0]) + ' of ' + count(arguments[1]) + ' files'", files - 3, files),
        "3 at once", "2 waiting for free memory", 3]
    count, spread, most = build_deliveries(launcher)
    # One delivery at a time, about ten a second at most, whatever the tool prints.
    assert count <= 11 * spread + 2 and most <= 12, (count, spread, most)
    assert len(text(launcher, "build-log")) <= 60000
    with open(os.path.join(install, "stand-in.gate"), "w"):
        pass
    build_ended(launcher)
    assert ending(launcher)[0] == "Your game is ready"
    log = text(launcher, "build-log")
    assert "the flood is over\n" in log and log.endswith("extracting add-ons\n")


def test_a_press_on_build_my_game_holds_while_an_answer_redraws_the_button(start, home):
    launcher, install = options_loaded(start, home, "fail-long")
    button = launcher.driver.find_element("id", "options-next")
    ActionChains(launcher.driver).click_and_hold(button).perform()
    # What a late answer (free space, the graphics card) does between the press and the release.
    launcher.js("renderSummary()")
    ActionChains(launcher.driver).release().perform()
    assert launcher.js("return currentScreen()") == "build"
    build_ended(launcher)
    assert len(launcher.calls("start_build")) == 1


def test_a_press_on_a_switch_holds_while_the_graphics_card_answer_redraws_the_switches(start, home):
    launcher, install = options_loaded(start, home, "fail-long")
    before = launcher.js("return options.fsr")
    switch = launcher.driver.find_element("css selector", "#options-switches .switch[data-key='fsr']")
    ActionChains(launcher.driver).click_and_hold(switch).perform()
    # What the graphics card's answer does between the press and the release.
    launcher.js("gpuAnswer(['NVIDIA GeForce RTX 4070']); renderSwitches(); renderSummary()")
    ActionChains(launcher.driver).release().perform()
    assert launcher.js("""return [options.fsr, document.querySelector("#options-switches .switch[data-key='fsr']")
        .getAttribute('aria-checked'), document.querySelector("#options-switches .switch[data-key='dlss']").disabled]""") \
        == [not before, "true" if not before else "false", False]


def test_stop_asks_and_cancels_the_running_build(start, home):
    launcher, install = begin_build(start, home, "hang")
    launcher.until("return document.querySelector('#build-steps li') !== null || "
                   "document.getElementById('build-log').textContent.includes('> python')", "the tool to run")
    wait_until(lambda: os.path.exists(os.path.join(install, "stand-in.grandchild")), "the stand-in to hang",
               BUILD_LIMIT)
    click(launcher, "build-cancel")
    assert launcher.js("return document.getElementById('stop').open")
    click(launcher, "stop-yes")
    build_ended(launcher)
    assert ending(launcher)[:3] == ["Stopped", "Finished steps are kept.", "Build again"]
    assert ending(launcher)[4] is True  # a stop does not open the log by itself
    assert len(launcher.calls("cancel_build")) == 1


def steps_drawn(launcher):
    """Each step's label, state and mark: tick, cross, spinner or the empty ring."""
    return launcher.js("""const same = (mark, markup) => mark.innerHTML === svgFrom(markup).outerHTML;
        return Array.from(document.querySelectorAll('#build-steps li')).map((li) => {
          const mark = li.querySelector('.mark');
          const drawn = mark.classList.contains('spinner') ? 'spinner' : same(mark, MARKS.ok) ? 'tick'
            : same(mark, MARKS.bad) ? 'cross' : mark.childElementCount ? 'other' : 'ring';
          return [li.textContent, li.dataset.state, drawn];
        })""")


def progress_drawn(launcher):
    return launcher.js("return ['build-now', 'build-pct', 'build-left'].map((id) => document.getElementById(id).textContent)")


def midway(launcher):
    """Waits until the page shows the build of the "midway" scenarios under way."""
    launcher.until("return document.getElementById('build-now').textContent === 'Compiling · 1 of 40'",
                   "the build under way")
    assert progress_drawn(launcher) == ["Compiling · 1 of 40", "3%", "About 5 minutes left"]
    assert steps_drawn(launcher) == [["Prepare", "done", "tick"], ["Compile", "start", "spinner"],
                                     ["Copying DLC", "", "ring"]]


@pytest.mark.parametrize("reduced", [False, True], ids=["motion", "reduced-motion"])
def test_the_running_step_turns_and_stands_still_under_reduced_motion(start, home, reduced):
    if reduced:
        ask_for_reduced_motion(home)
    launcher, install = begin_build(start, home, "midway-hang")
    try:
        midway(launcher)
        assert launcher.js("return reducedMotion.matches") == reduced
        drawn = launcher.js("""const [running, waiting] = ['start', ''].map((state) =>
              document.querySelector('#build-steps li[data-state="' + state + '"] .mark'));
            const edges = (mark) => ['Top', 'Right', 'Bottom', 'Left'].map((side) =>
              getComputedStyle(mark)['border' + side + 'Color']);
            return {running: edges(running), waiting: edges(waiting),
              turning: running.getAnimations().map((a) => [a.animationName, a.playState]),
              still: waiting.getAnimations().length};""")
        ring = drawn["waiting"]
        assert len(set(ring)) == 1
        # One coloured edge on the waiting ring's colour, so that the turn shows.
        assert drawn["running"][0] != ring[0] and drawn["running"][1:] == ring[1:]
        assert drawn["turning"] == ([] if reduced else [["spin", "running"]])
        assert drawn["still"] == 0
        screenshot(launcher, "build-step-running%s.png" % ("-reduced" if reduced else ""))
    finally:
        launcher.call("cancel_build")
        build_ended(launcher)


@pytest.mark.parametrize("scenario, title, interrupted", [
    ("midway-fail", "The build stopped", ["Compile", "failed", "cross"]),
    ("midway-hang", "Stopped", ["Compile", "stopped", "ring"]),
], ids=["failed", "stopped"])
def test_an_ended_build_shows_no_work_going_on(start, home, scenario, title, interrupted):
    launcher, install = begin_build(start, home, scenario)
    if scenario == "midway-hang":
        midway(launcher)
        click(launcher, "build-cancel")
        click(launcher, "stop-yes")
    build_ended(launcher)
    assert text(launcher, "build-title") == title
    # Where it stopped, without the time left; the step it stopped in is not drawn as running.
    assert progress_drawn(launcher) == ["Stopped · Compiling · 1 of 40", "3%", ""]
    assert steps_drawn(launcher) == [["Prepare", "done", "tick"], interrupted, ["Copying DLC", "", "ring"]]
    assert not launcher.js("return document.querySelector('#build-steps .spinner')")
    screenshot(launcher, "build-%s-midway.png" % interrupted[1])


def test_a_start_refused_because_a_build_runs(start, home):
    launcher, install = begin_build(start, home, "hang")
    wait_until(lambda: os.path.exists(os.path.join(install, "stand-in.grandchild")), "the stand-in to hang",
               BUILD_LIMIT)
    # The page's own build is forgotten, as after a reload: its next start is refused by the launcher.
    launcher.js("buildRunning = false; setBuildRunning(false); startBuild('rebuild');")
    launcher.until("return document.getElementById('build-title').textContent === 'The build stopped'",
                   "the refusal")
    assert ending(launcher) == ["The build stopped", "a build is already running", "Build again", True, True, False]
    assert launcher.js("return document.querySelectorAll('#build-steps li').length") == 0
    assert launcher.call("cancel_build") == ["ok", None]


def test_the_build_log_can_be_selected_and_copied_unlike_the_page(launcher):
    launcher.dismiss_welcome()
    launcher.js("show('build'); addLog('error: something failed'); document.getElementById('build-log').hidden = false;")
    selected = launcher.js("""const pick = (el) => { getSelection().selectAllChildren(el); return getSelection().toString(); };
        return [pick(document.getElementById('build-log')), pick(document.getElementById('build-title'))]""")
    assert selected == ["error: something failed\n", ""]
