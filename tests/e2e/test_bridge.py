"""The page's bridge: commands, rejections, events, the system word and the policy."""
import pytest

from conftest import wait_until


def test_sync_command_round_trip(launcher):
    assert launcher.call("launcher_version") == ["ok", "1.6.2"]
    assert launcher.call("test_paths") == ["ok", None]
    # The status bar shows it too.
    wait_until(lambda: launcher.driver.execute_script(
        "return document.getElementById('launcher-version').textContent") == "Launcher 1.6.2", "the version line")


def test_async_command_round_trip(launcher):
    kind, names = launcher.call("gpu_names")
    assert kind == "ok" and isinstance(names, list)


def test_test_switches_reach_the_page(start):
    launcher = start({"ORVEX_LAUNCHER_SCREEN": " check", "ORVEX_LAUNCHER_PATHS": "files;install=/tmp/x"})
    assert launcher.call("start_screen") == ["ok", " check"]
    assert launcher.call("test_paths") == ["ok", "files;install=/tmp/x"]


@pytest.mark.parametrize("name, args, error", [
    ("no_such_command", {}, "command `no_such_command` not found"),
    ("Launcher_version", {}, "command `Launcher_version` not found"),
    ("open_link", {}, "missing argument `which` for command `open_link`"),
    ("open_link", {"which": 5}, "invalid argument `which` for command `open_link`: "
                                "invalid type: integer `5`, expected a string"),
    ("licences_folder", {"open": "true"}, "invalid argument `open` for command `licences_folder`: "
                                          "invalid type: string \"true\", expected a boolean"),
    ("open_link", {"which": "Issues"}, "unknown link"),
])
def test_rejections(launcher, name, args, error):
    assert launcher.call(name, args) == ["err", error]


def test_raw_bytes_payload_is_rejected_naming_command_and_key(launcher):
    result = launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.invoke('open_link', new Uint8Array([1, 2, 3]))
          .then((v) => done(['ok', v]), (e) => done(['err', e]));""")
    assert result == ["err", "command `open_link` got raw bytes where it expects the argument `which`"]
    # A command without arguments answers whatever the payload holds.
    result = launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.invoke('launcher_version', new Uint8Array([1]))
          .then((v) => done(['ok', v]), (e) => done(['err', e]));""")
    assert result == ["ok", "1.6.2"]


def test_event_from_a_worker_thread_arrives(launcher):
    result = launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.listen('e2e-ping', (e) => done(e.payload)).then(() =>
          window.__ORVEX__.invoke('test_emit', {event: 'e2e-ping', payload: '{"n":1,"z":"b","a":[true]}'}));""")
    assert result == {"n": 1, "z": "b", "a": [True]}


def test_replies_keep_the_order_of_record_keys(launcher):
    keys = launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.listen('e2e-order', (e) => done(Object.keys(e.payload))).then(() =>
          window.__ORVEX__.invoke('test_emit', {event: 'e2e-order', payload: '{"zeta":1,"alpha":2,"mid":3}'}));""")
    assert keys == ["zeta", "alpha", "mid"]


@pytest.mark.parametrize("value, word", [
    (None, "linux"), ("", "linux"), ("WINDOWS", "linux"), ("windows ", "linux"), ("windows", "windows"),
])
def test_system_word_is_there_before_the_first_page_script(start, value, word):
    env = {} if value is None else {"ORVEX_LAUNCHER_OS": value}
    launcher = start(env)
    # app.js read it when it ran: the root's class follows the word, not the user agent.
    seen = launcher.driver.execute_script(
        "return [window.__ORVEX_OS, DETECTED_LINUX, document.documentElement.classList.contains('os-linux')]")
    assert seen == [word, word == "linux", word == "linux"]


def test_inline_script_does_not_run_while_the_nonced_style_applies(launcher):
    driver = launcher.driver
    ran = driver.execute_script(
        """const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true;';
        document.head.appendChild(s);
        return window.__inlineRan === true;""")
    assert ran is False
    styles = driver.execute_script(
        """document.getElementById('theme-css').textContent = 'body { padding-top: 7px; }';
        const loose = document.createElement('style');
        loose.textContent = 'body { padding-left: 9px; }';
        document.head.appendChild(loose);
        const cs = getComputedStyle(document.body);
        return [cs.paddingTop, cs.paddingLeft, document.getElementById('theme-css').nonce.length];""")
    assert styles == ["7px", "0px", 32]


def test_alert_and_confirm_show_nothing(launcher):
    answer = launcher.driver.execute_script("alert('x'); return confirm('y');")
    assert answer is False
    assert launcher.call("launcher_version") == ["ok", "1.6.2"]


def test_navigation_away_and_new_windows_are_refused(launcher):
    driver = launcher.driver
    driver.execute_script("window.open('https://example.com/'); location.href = 'https://example.com/';")
    assert len(driver.window_handles) == 1
    assert driver.execute_script("return location.href") == "orvex://localhost/index.html"


def test_lone_surrogate_in_arguments_still_reaches_the_command(launcher):
    result = launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.invoke('launcher_version', {unused: 'a\\ud800'})
          .then((v) => done(['ok', v]), (e) => done(['err', e]));""")
    assert result == ["ok", "1.6.2"]
    # The half character arrives as U+FFFD.
    code = launcher.driver.execute_async_script(
        """const done = arguments[0];
        window.__ORVEX__.listen('e2e-half', (e) => done(e.payload.charCodeAt(0))).then(() =>
          window.__ORVEX__.invoke('test_emit', {event: 'e2e-half', payload: '"\\udc00"'}));""")
    assert code == 0xFFFD


# WebKit drops a message nested some 50,000 levels deep without a word; the bridge
# refuses any call deeper than its limit itself, so every call settles.
@pytest.mark.parametrize("shape, levels, answer", [
    ("array", 50000, ["err", "command `launcher_version` can't be sent: its arguments are nested too deeply"]),
    ("object", 100000, ["err", "command `launcher_version` can't be sent: its arguments are nested too deeply"]),
    ("array", 511, ["err", "command `launcher_version` can't be sent: its arguments are nested too deeply"]),
    ("loop", 1, ["err", "command `launcher_version` can't be sent: its arguments are nested too deeply"]),
    # The message {cmd, args: {deep: ...}} is 512 levels deep with 510 levels of its own.
    ("array", 510, ["ok", "1.6.2"]),
    ("shared", 20, ["ok", "1.6.2"]),
])
def test_a_call_too_deep_to_send_settles_with_a_sentence(launcher, shape, levels, answer):
    result = launcher.driver.execute_async_script(
        """const [shape, levels, done] = arguments;
        let deep = [];
        if (shape === 'loop') { deep = {}; deep.self = deep; }
        for (let i = 1; i < levels; i++) {
          if (shape === 'object') deep = {inner: deep};
          else if (shape === 'shared') deep = [deep, deep];  // 2^20 paths, 20 values
          else deep = [deep];
        }
        window.__ORVEX__.invoke('launcher_version', {deep})
          .then((v) => done(['ok', v]), (e) => done(['err', e]));""", shape, levels)
    assert result == answer



# A function (and any other value that is not data) is dropped by WebKit without a
# word as well; the bridge refuses it, wherever it sits in the arguments.
@pytest.mark.parametrize("make", ["() => 1", "Symbol('s')", "10n", "[{f: () => 1}]"])
def test_a_call_holding_a_value_that_is_not_data_settles_with_a_sentence(launcher, make):
    result = launcher.driver.execute_async_script(
        """const [make, done] = arguments;
        const values = {'() => 1': () => () => 1, "Symbol('s')": () => Symbol('s'), '10n': () => BigInt(10),
                        '[{f: () => 1}]': () => [{f: () => 1}]};
        window.__ORVEX__.invoke('launcher_version', {value: values[make]()})
          .then((v) => done(['ok', v]), (e) => done(['err', String(e)]));""", make)
    assert result == ["err", "command `launcher_version` can't be sent: its arguments hold a value that is not data"]
