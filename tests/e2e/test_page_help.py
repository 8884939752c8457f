"""Help (logs, reports, licence texts), the cheats screen with its poll, and the
report form, against the real commands with the stand-in game and a recording
system opener."""
import json
import os
import shutil
import subprocess
import zipfile

import pytest

from conftest import BUILD, BINARY, artifact_path, save_state, wait_until
from page_tools import click, stand_in_programs
from test_page_frame import opened, recording_opener

STANDIN = os.path.join(BUILD, "tests", "standin", "orvex")


def make_install(home, settings=None):
    """A built install: a saved state only counts when the game's program is there."""
    install = os.path.join(home, "Games", "ORVEX Recomp")
    os.makedirs(os.path.join(install, "logs"), exist_ok=True)
    os.makedirs(os.path.join(install, "work", "build"), exist_ok=True)
    with open(os.path.join(install, "work", "build", "orvex"), "w") as f:
        f.write("not really the game\n")
    if settings is not None:
        with open(os.path.join(install, "settings.ini"), "w") as f:
            f.write(settings)
    return install


def start_with_opener(start, home, env=None, binary=BINARY):
    folder = recording_opener(home)
    return start(dict(env or {}, PATH=folder + os.pathsep + os.environ["PATH"]), binary)


# ---- Help ---------------------------------------------------------------------

def test_help_without_an_install_has_no_logs_and_no_full_texts(launcher):
    launcher.dismiss_welcome()
    click(launcher, "btn-help")
    launcher.until("return currentScreen() === 'help'", "Help")
    assert launcher.js("return [document.getElementById('help-logs').disabled,"
                       " document.getElementById('help-licences').hidden]") == [True, True]
    assert launcher.calls("licences_folder") == [{"cmd": "licences_folder", "args": {"open": False}}]
    click(launcher, "help-report")  # nothing to report on without an install
    assert launcher.js("return document.getElementById('report-dlg').open") is False
    launcher.driver.save_screenshot(artifact_path("help.png"))
    click(launcher, "help-back")
    assert launcher.js("return currentScreen()") == "home"


def test_help_full_texts_open_the_licences_folder_beside_the_launcher(start, home):
    # A copied binary has its own resource folder, with the licence texts in it.
    tree = os.path.join(home, "t")
    os.makedirs(os.path.join(tree, "bin"))
    licences = os.path.join(tree, "lib", "ORVEX Recomp", "builder", "licenses")
    os.makedirs(licences)
    binary = os.path.join(tree, "bin", "orvex-recomp-launcher")
    shutil.copy2(BINARY, binary)
    launcher = start_with_opener(start, home, binary=binary)
    launcher.dismiss_welcome()
    click(launcher, "btn-help")
    launcher.until("return !document.getElementById('help-licences').hidden", "the Full texts link")
    click(launcher, "help-licences")
    wait_until(lambda: opened(home), "the opener")
    assert opened(home) == [licences]


def test_help_reports_before_any_build_open_those_of_the_install_folder_chosen_so_far(start, home):
    launcher = start_with_opener(start, home)
    launcher.dismiss_welcome()
    launcher.until("return options.install !== ''", "the default install folder")
    click(launcher, "btn-help")
    launcher.until("return currentScreen() === 'help'", "Help")
    click(launcher, "help-reports")
    wait_until(lambda: opened(home), "the opener")
    assert opened(home) == [os.path.join(home, "Games", "ORVEX Recomp", "reports")]
    assert launcher.calls("open_folder")[0]["args"] == {
        "install": os.path.join(home, "Games", "ORVEX Recomp"), "which": "reports", "saves": "install"}


def test_help_logs_and_reports_open_the_install_folders(start, home):
    install = make_install(home)
    save_state(home, install=install)
    launcher = start_with_opener(start, home)
    launcher.started()
    launcher.js("show('home')")
    click(launcher, "btn-help")
    assert launcher.js("return document.getElementById('help-logs').disabled") is False
    click(launcher, "help-logs")
    wait_until(lambda: len(opened(home)) == 1, "the logs folder to open")
    click(launcher, "help-reports")
    wait_until(lambda: len(opened(home)) == 2, "the reports folder to open")
    assert [c["args"]["which"] for c in launcher.calls("open_folder")] == ["logs", "reports"]
    assert opened(home) == [os.path.join(install, "logs"), os.path.join(install, "reports")]


# ---- Cheats -------------------------------------------------------------------

SWITCHES = "return Array.from(document.querySelectorAll('[data-cheat]')).map((b) => [b.getAttribute('aria-checked'), b.disabled])"
NOTE = "return document.getElementById('cheats-note').textContent"


@pytest.fixture
def game(home):
    """The stand-in game, started outside the launcher; it runs until its stop file exists."""
    folder = os.path.join(home, "game")
    os.makedirs(folder)
    program = os.path.join(folder, "orvex")
    shutil.copy2(STANDIN, program)
    stop = os.path.join(folder, "stop")
    with open(os.path.join(folder, "orvex.standin"), "w") as f:
        f.write("wait-for %s\n" % stop)
    running = []

    def run():
        running.append(subprocess.Popen([program], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def end():
        open(stop, "w").close()
        running[0].wait(timeout=30)

    yield run, end
    for process in running:
        if process.poll() is None:
            process.kill()
            process.wait()


def cheats_alone(start, home):
    """The cheats screen. pgrep stands in, looking only for this test's own stand-in
    game: one that another test run on this machine has started is not this player's."""
    finder = "exec /usr/bin/pgrep -f '^%s$'" % os.path.join(home, "game", "orvex")
    return start({"ORVEX_LAUNCHER_SCREEN": "cheats", "PATH": stand_in_programs(home, {"pgrep": finder})})


def test_cheats_follow_the_settings_file_and_lock_while_the_game_runs(start, home, game):
    install = make_install(home, "ORVEX_CHEAT_CRANK=1\nWINDOW=windowed\n")
    save_state(home, install=install)
    launcher = cheats_alone(start, home)
    launcher.started()
    launcher.until("return currentScreen() === 'cheats'", "the cheats screen")
    assert launcher.js(SWITCHES) == [["true", False], ["false", False]]
    assert launcher.js(NOTE) == ""
    launcher.driver.save_screenshot(artifact_path("cheats.png"))

    launcher.driver.find_element("css selector", "[data-cheat=ORVEX_CHEAT_COINS]").click()
    launcher.until("return document.querySelector('[data-cheat=ORVEX_CHEAT_COINS]').getAttribute('aria-checked') === 'true'",
                   "the coins switch")
    with open(os.path.join(install, "settings.ini")) as f:
        lines = f.read().splitlines()
    assert "ORVEX_CHEAT_COINS=1" in lines and "ORVEX_CHEAT_CRANK=1" in lines and "WINDOW=windowed" in lines

    run, end = game
    run()
    launcher.until("return document.getElementById('cheats-note').textContent !== ''", "the switches to lock")
    assert launcher.js(SWITCHES) == [["true", True], ["true", True]]
    assert launcher.js(NOTE) == "The game is running: close it to change these"
    end()
    launcher.until("return !document.querySelector('[data-cheat]').disabled", "the switches to unlock")
    assert launcher.js(NOTE) == ""


def test_cheats_with_the_cheats_page_off_say_so_and_still_switch(start, home):
    install = make_install(home)
    save_state(home, install=install, cheats=False)
    launcher = cheats_alone(start, home)
    launcher.started()
    launcher.until("return document.getElementById('cheats-note').textContent !== ''", "the note")
    assert launcher.js(NOTE) == "The Cheats page is off in Settings: no cheat works until it is on"
    launcher.driver.find_element("css selector", "[data-cheat=ORVEX_CHEAT_CRANK]").click()
    wait_until(lambda: os.path.exists(os.path.join(install, "settings.ini")), "the settings file")
    with open(os.path.join(install, "settings.ini")) as f:
        assert f.read() == "ORVEX_CHEAT_CRANK=1\n"


def test_a_failing_cheat_switch_shows_the_sentence(start, home):
    # A folder where the settings file belongs: the file cannot be written.
    install = make_install(home)
    os.makedirs(os.path.join(install, "settings.ini"))
    save_state(home, install=install)
    launcher = cheats_alone(start, home)
    launcher.started()
    launcher.until("return currentScreen() === 'cheats'", "the cheats screen")
    launcher.driver.find_element("css selector", "[data-cheat=ORVEX_CHEAT_CRANK]").click()
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return document.getElementById('soon-title').textContent") == "Cheats"
    assert launcher.js("return document.getElementById('soon-text').textContent") != ""
    assert launcher.js(SWITCHES) == [["false", False], ["false", False]]


# ---- Report form ----------------------------------------------------------------

def report_open(launcher, crash=None):
    launcher.js("openReportForm(arguments[0])", crash)
    launcher.until("return document.getElementById('report-dlg').open", "the report form")


def pills(launcher, holder):
    return launcher.js("return Array.from(document.querySelectorAll('#' + arguments[0] + ' .pill'))"
                       ".filter((p) => p.getAttribute('aria-pressed') === 'true').map((p) => p.textContent)", holder)


def press_pill(launcher, holder, name):
    launcher.js("Array.from(document.querySelectorAll('#' + arguments[0] + ' .pill'))"
                ".find((p) => p.textContent === arguments[1]).click()", holder, name)


def build_log_ticked(launcher):
    return launcher.js("return document.getElementById('report-buildlog').getAttribute('aria-checked')") == "true"


def test_report_pills_their_ticks_and_the_text_limit(start, home):
    save_state(home, install=make_install(home))
    launcher = start()
    launcher.started()
    report_open(launcher)
    assert launcher.js("return [document.activeElement.id, document.getElementById('report-step').textContent,"
                       " document.getElementById('report-middle').hidden]") == ["report-text", "1 of 2", True]
    assert launcher.js("return Array.from(document.querySelectorAll('#report-kinds .pill')).map((p) => p.textContent)") == [
        "Graphics", "Slow or stutters", "Sound", "Controls", "Game got stuck", "Game closed", "Build or launcher", "Other"]
    # Each step: the pill pressed, then the chosen kind and frequency and the build-log tick.
    steps = [
        ("report-kinds", "Build or launcher", ["Build or launcher"], [], True),
        ("report-kinds", "Sound", ["Sound"], [], False),
        ("report-oftens", "Once", ["Sound"], ["Once"], False),
        ("report-kinds", "Build or launcher", ["Build or launcher"], ["Once"], True),
        ("report-kinds", "Build or launcher", [], ["Once"], False),  # pressed again: cleared
        ("report-oftens", "Once", [], [], False),
    ]
    for holder, name, kinds, oftens, ticked in steps:
        press_pill(launcher, holder, name)
        assert [pills(launcher, "report-kinds"), pills(launcher, "report-oftens"), build_log_ticked(launcher)] == [
            kinds, oftens, ticked], name
    assert launcher.js("return document.getElementById('report-text').maxLength") == 4000
    launcher.driver.save_screenshot(artifact_path("report-form.png"))
    launcher.driver.find_element("id", "report-text").send_keys("\ue00c")  # Escape closes the form
    launcher.until("return !document.getElementById('report-dlg').open", "the form to close")


def test_report_save_only_writes_the_zip_and_shows_its_path(start, home):
    install = make_install(home)
    save_state(home, install=install)
    launcher = start_with_opener(start, home)
    launcher.started()
    report_open(launcher)
    press_pill(launcher, "report-kinds", "Graphics")
    launcher.driver.find_element("id", "report-text").send_keys("  No shadow on the field  ")
    click(launcher, "report-right")
    assert launcher.js("return [document.getElementById('report-step').textContent,"
                       " document.getElementById('report-middle').textContent]") == ["2 of 2", "Save only"]
    click(launcher, "report-middle")
    launcher.until("return !document.querySelector('[data-report-page=\"3\"]').hidden", "the saved page")
    zips = os.listdir(os.path.join(install, "reports"))
    assert len(zips) == 1
    assert launcher.js("return document.getElementById('report-zip').textContent") == "reports/" + zips[0]
    assert launcher.js("return document.getElementById('report-sent').textContent") == \
        "Open GitHub to post it, or share the zip another way."
    form = launcher.calls("save_report")[0]["args"]
    assert form["send"] is False and form["form"]["kind"] == "Graphics"
    assert form["form"]["text"] == "No shadow on the field"
    assert [form["form"]["crashLog"], form["form"]["crashCode"]] == [None, None]
    assert opened(home) == []  # saving only opens nothing
    launcher.driver.save_screenshot(artifact_path("report-saved.png"))

    click(launcher, "report-left")  # Show the zip: its folder opens
    wait_until(lambda: opened(home), "the reports folder")
    assert opened(home) == [os.path.join(install, "reports")]
    click(launcher, "report-middle")  # Open GitHub
    launcher.until("return document.getElementById('report-middle').textContent === 'Open GitHub again'", "sent")
    assert launcher.js("return document.getElementById('report-sent').textContent") == \
        "GitHub opened in your browser with your answers filled in."
    wait_until(lambda: len(opened(home)) == 2, "the issue page")
    assert opened(home)[1].startswith("https://")
    click(launcher, "report-right")
    assert launcher.js("return document.getElementById('report-dlg').open") is False


def test_report_send_with_the_browser_disabled_still_saves(start, home):
    install = make_install(home)
    save_state(home, install=install)
    launcher = start_with_opener(start, home, {"ORVEX_REPORT_OPEN": "0"})
    launcher.started()
    report_open(launcher)
    click(launcher, "report-right")
    click(launcher, "report-right")  # Send to GitHub
    launcher.until("return !document.querySelector('[data-report-page=\"3\"]').hidden", "the saved page")
    assert launcher.calls("save_report")[0]["args"]["send"] is True
    assert launcher.js("return document.getElementById('report-middle').textContent") == "Open GitHub again"
    assert len(os.listdir(os.path.join(install, "reports"))) == 1
    assert opened(home) == []


def test_report_from_a_crash_carries_its_code_and_log(start, home):
    install = make_install(home)
    log = os.path.join(install, "logs", "orvex_play.log")
    with open(log, "w") as f:
        f.write("line one\nvulkan: device lost\n")
    save_state(home, install=install)
    launcher = start()
    launcher.started()
    # The game's crash arrives as its event; the crash popup's "Report it" opens the form.
    payload = json.dumps({"code": 139, "log": log})
    assert launcher.call("test_emit", {"event": "game-crashed", "payload": payload}) == ["ok", None]
    launcher.until("return document.getElementById('crash-dlg').open", "the crash popup")
    click(launcher, "crash-report")
    launcher.until("return document.getElementById('report-dlg').open", "the report form")
    assert pills(launcher, "report-kinds") == ["Game closed"]
    assert launcher.js("return document.getElementById('report-log-name').textContent") == "This play's log and settings"
    click(launcher, "report-right")
    click(launcher, "report-middle")
    launcher.until("return !document.querySelector('[data-report-page=\"3\"]').hidden", "the saved page")
    form = launcher.calls("save_report")[0]["args"]["form"]
    assert [form["kind"], form["crashCode"], form["crashLog"]] == ["Game closed", 139, log]
    reports = os.path.join(install, "reports")
    with zipfile.ZipFile(os.path.join(reports, os.listdir(reports)[0])) as z:
        text = z.read("report.txt").decode()
    assert "exit code 139" in text and "device lost" in text


def test_a_failing_report_save_closes_the_form_with_the_sentence(start, home):
    install = make_install(home)
    open(os.path.join(install, "reports"), "w").close()  # the reports folder cannot be made
    save_state(home, install=install)
    launcher = start()
    launcher.started()
    report_open(launcher)
    click(launcher, "report-right")
    click(launcher, "report-middle")
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('report-dlg').open,"
                       " document.getElementById('soon-title').textContent]") == [False, "Something went wrong"]
