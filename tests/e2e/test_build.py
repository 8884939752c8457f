"""A build started from the page, run by the stand-in game code of the test
fixtures (a test build's development game code), reported by events through to
build-done."""
import json
import os

BUILD_EVENTS = ["build-steps", "build-step", "build-file", "build-progress", "build-log"]


def run_build(launcher, plan):
    launcher.driver.set_script_timeout(120)
    return launcher.driver.execute_async_script(
        """const [plan, names, done] = arguments;
        const seen = [];
        Promise.all(names.map((n) => window.__ORVEX__.listen(n, (e) => seen.push([n, e.payload]))))
          .then(() => window.__ORVEX__.listen('build-done', (e) => done({seen, done: e.payload})))
          .then(() => window.__ORVEX__.invoke('start_build', {plan}))
          .then((reply) => seen.push(['reply', reply]), (e) => done({error: String(e)}));""",
        plan, BUILD_EVENTS)


def test_page_builds_with_the_stand_in_tools(launcher, home):
    install = os.path.join(home, "install")
    os.makedirs(install)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write("success\n")
    plan = {"mode": "files", "paths": {"base": "/dump/base.nsp", "keys": "/dump/keys"}, "install": install,
            "fsr": False, "dlss": False, "saves": "install", "fresh": False}

    result = run_build(launcher, plan)
    assert "error" not in result, result
    seen = result["seen"]
    assert seen[0] == ["reply", None]
    assert result["done"] == {"ok": True, "message": ""}

    names = [name for name, _ in seen]
    logs = [payload for name, payload in seen if name == "build-log"]
    assert logs[0] == "ORVEX Recomp Launcher 1.6.2"
    assert "> python -m tools.orvex.build_install --mode files --saves install --no-fsr --no-dlss" in logs
    steps = next(payload for name, payload in seen if name == "build-steps")
    assert steps[-1] == {"id": "dlc", "label": "Copying DLC", "parts": {}, "seconds": 1}
    assert ["build-file", {"kind": "start", "key": "k1", "seconds": 3, "name": "src/a b.c", "n": 0}] in seen
    assert ["build-progress", {"step": "compile", "done": 1, "total": 2, "what": "src/a b.c"}] in seen
    # The add-on step closes the build, and its last log line arrived before build-done.
    assert seen[-1] == ["build-step", {"id": "dlc", "state": "done"}]
    assert seen[-2] == ["build-log", "extracting add-ons"]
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
    launcher.driver.set_script_timeout(120)
    result = launcher.driver.execute_async_script(
        """const [plan, done] = arguments;
        const invoke = window.__ORVEX__.invoke;
        let again = null;
        window.__ORVEX__.listen('build-done', (e) => done({again, done: e.payload}))
          .then(() => window.__ORVEX__.listen('build-step', () => {
            // The tool is running: a second build is refused, then the first is cancelled.
            invoke('start_build', {plan}).then((r) => { again = ['ok', r]; }, (e) => { again = ['err', e]; })
              .then(() => invoke('cancel_build'));
          }))
          .then(() => invoke('start_build', {plan}))
          .catch((e) => done({error: String(e)}));""",
        plan)
    assert "error" not in result, result
    assert result["again"] == ["err", "a build is already running"]
    assert result["done"] == {"ok": False, "message": "cancelled"}
    with open(os.path.join(install, "stand-in.record")) as f:
        runs = [json.loads(line) for line in f]
    assert runs[-1]["argv"][1:] == ["--recover"]
