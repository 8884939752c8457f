"""A build started from the page, run by the stand-in game code of the test
fixtures (a test build's development game code), reported by events through to
build-done."""
import json
import os

from conftest import wait_until
from page_tools import BUILD_EVENTS

BUILD_LIMIT = 180  # seconds: a whole build on a busy machine


def listen_to_the_build(launcher):
    """Records every build event in the page, those of a delivery one by one; build-done last, in
    window.__build.done."""
    launcher.driver.execute_async_script(
        """const [names, done] = arguments;
        window.__build = {seen: [], done: null};
        const record = (n, payload) => {
          if (n === 'build-events') payload.forEach(([event, inner]) => record(event, inner));
          else if (n === 'build-done') window.__build.done = payload;
          else window.__build.seen.push([n, payload]);
        };
        Promise.all(names.map((n) => window.__ORVEX__.listen(n, (e) => record(n, e.payload)))).then(() => done(true));""",
        BUILD_EVENTS)


def wait_for_build_done(launcher):
    return wait_until(lambda: launcher.driver.execute_script("return window.__build.done ? window.__build : null"),
                      "build-done", BUILD_LIMIT)


def run_build(launcher, plan):
    listen_to_the_build(launcher)
    reply = launcher.call("start_build", {"plan": plan})
    assert reply == ["ok", None]
    return wait_for_build_done(launcher)


def test_page_builds_with_the_stand_in_tools(launcher, home):
    install = os.path.join(home, "install")
    os.makedirs(install)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write("success\n")
    plan = {"mode": "files", "paths": {"base": "/dump/base.nsp", "keys": "/dump/keys"}, "install": install,
            "fsr": False, "dlss": False, "saves": "install", "fresh": False}

    result = run_build(launcher, plan)
    seen = result["seen"]
    assert result["done"] == {"ok": True, "message": ""}

    names = [name for name, _ in seen]
    # Each build-log entry carries the lines gathered since the one before.
    logs = [line for name, payload in seen if name == "build-log" for line in payload]
    assert logs[0] == "ORVEX Recomp Launcher 1.6.2"
    assert "> python -m tools.orvex.build_install --mode files --saves install --no-fsr --no-dlss" in logs
    steps = next(payload for name, payload in seen if name == "build-steps")
    assert steps[-1] == {"id": "dlc", "label": "Copying DLC", "parts": {}, "seconds": 1}
    # What came between two deliveries is merged: a file that started and finished
    # is only counted, the compile step's end takes the files before it along, and
    # a step's newest progress replaces the one before.
    file = {"kind": "", "key": "", "seconds": 0, "name": "", "n": 0}
    assert all(payload in [dict(file, kind="count", n=2), dict(file, kind="start", key="k1", seconds=3, name="src/a b.c"),
                           dict(file, kind="done", key="k1"), dict(file, kind="done", n=1)]
               for name, payload in seen if name == "build-file")
    assert ["build-step", {"id": "compile", "state": "done"}] in seen
    assert [payload for name, payload in seen if name == "build-progress"][-1] == {
        "step": "compile", "done": 2, "total": 2, "what": ""}
    # The add-on step closes the build, and its last log line arrived before build-done.
    assert seen[-1] == ["build-step", {"id": "dlc", "state": "done"}]
    assert seen[-2][0] == "build-log" and seen[-2][1][-1] == "extracting add-ons"
    assert names.count("build-steps") == 1

    with open(os.path.join(install, "logs", "build_last.log")) as f:
        assert f.read().splitlines() == logs
    assert os.path.isfile(os.path.join(install, "work", "build", "orvex"))


def test_second_start_is_refused_and_cancel_ends_the_build(launcher, home):
    install = os.path.join(home, "install")
    os.makedirs(install)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write("hang\n")
    plan = {"mode": "files", "paths": {}, "install": install, "fsr": True, "dlss": True, "saves": "install",
            "fresh": False}
    listen_to_the_build(launcher)
    assert launcher.call("start_build", {"plan": plan}) == ["ok", None]
    # Once the tool runs, a second build is refused; then the first is cancelled.
    wait_until(lambda: launcher.driver.execute_script(
        "return window.__build.seen.some(([n]) => n === 'build-step')"), "the tool to run", BUILD_LIMIT)
    again = launcher.call("start_build", {"plan": plan})
    assert launcher.call("cancel_build") == ["ok", None]
    result = wait_for_build_done(launcher)
    result["again"] = again
    assert result["again"] == ["err", "a build is already running"]
    assert result["done"] == {"ok": False, "message": "cancelled"}
    with open(os.path.join(install, "stand-in.record")) as f:
        runs = [json.loads(line) for line in f]
    assert runs[-1]["argv"][1:] == ["--recover"]
