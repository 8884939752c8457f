"""The whole road of a new player on a fresh HOME, in the real window: Home, Game
files, Check, Options, Build, Ready and Play, with the real commands, a dump
folder the check accepts, the stand-in game code and the stand-in game."""
import json
import os

from conftest import wait_until
from page_tools import chooser_answers, click, screenshot, stand_in_game, stand_in_programs, text
ROMFS_BYTES = 9081468053  # the exact RomFS size of the game version the launcher builds
BUILD_LIMIT = 180


def extracted_dump(home):
    """ExeFS with main and sdk, and a RomFS of the exact size (one sparse file)."""
    exefs = os.path.join(home, "dump", "ExeFS")
    romfs = os.path.join(home, "dump", "RomFS")
    os.makedirs(exefs)
    os.makedirs(romfs)
    for name in ("main", "sdk"):
        with open(os.path.join(exefs, name), "wb") as f:
            f.write(b"\0" * 16)
    with open(os.path.join(romfs, "all.bin"), "wb") as f:
        f.truncate(ROMFS_BYTES)
    return exefs, romfs


def test_a_new_player_goes_from_home_to_a_played_game(start, home):
    exefs, romfs = extracted_dump(home)
    install = os.path.join(home, "Games", "ORVEX Recomp")
    os.makedirs(install)
    with open(os.path.join(install, "stand-in.scenario"), "w") as f:
        f.write("success\n")
    # df stands in so that the free space does not depend on this machine's disks.
    path = stand_in_programs(home, {"df": "printf 'Avail\\n999999999999\\n'"})
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": chooser_answers(home, exefs, romfs), "PATH": path,
                      "ORVEX_UPDATE_FEED": "http://127.0.0.1:9/feed"})
    launcher.dismiss_welcome()
    screenshot(launcher, "road-1-home.png")
    click(launcher, "home-start")
    launcher.driver.find_element("css selector", "[data-mode=folders]").click()
    launcher.driver.find_element("css selector", "[data-field=exefs] button").click()
    launcher.until("return !!chosen.folders.exefs", "the ExeFS folder")
    launcher.driver.find_element("css selector", "[data-field=romfs] button").click()
    launcher.until("return !document.getElementById('files-next').classList.contains('not-ready')", "both folders")
    screenshot(launcher, "road-2-files.png")

    click(launcher, "files-next")
    launcher.until("return document.getElementById('check-title').textContent === 'All set'", "the check")
    assert launcher.js("return Array.from(document.querySelectorAll('#check-rows li')).map((li) => li.dataset.state)") == [
        "ok"] * 4
    screenshot(launcher, "road-3-check.png")

    click(launcher, "check-next")
    launcher.until("return document.getElementById('options-space').textContent.includes(' free on /')", "free space")
    assert launcher.js("return options.install") == install
    launcher.until("return document.getElementById('options-gpu').textContent !== 'Looking for your graphics card…'",
                   "the graphics card")
    gpu = text(launcher, "options-gpu")
    assert gpu.startswith("Your graphics card: ") or gpu == "No graphics card found"
    screenshot(launcher, "road-4-options.png")

    click(launcher, "options-next")
    assert launcher.js("return currentScreen()") == "build"
    wait_until(lambda: launcher.js("return !buildRunning"), "the build", BUILD_LIMIT)
    assert text(launcher, "build-title") == "Your game is ready"
    assert launcher.js("return [document.getElementById('build-pct').textContent, "
                       "document.getElementById('build-next').textContent.trim()]") == ["100%", "Continue"]
    plan = launcher.calls("start_build")[0]["args"]["plan"]
    assert plan == {"mode": "folders", "paths": {"exefs": exefs, "romfs": romfs}, "install": install, "fsr": True,
                    "dlss": False, "saves": "install", "fresh": False}
    screenshot(launcher, "road-5-build.png")
    saved_file = os.path.join(home, "data", "ORVEXRecomp", "launcher.json")
    wait_until(lambda: os.path.exists(saved_file), "the state to be saved")
    with open(saved_file) as f:
        saved = json.load(f)
    assert (saved["install"], saved["mode"], saved["paths"], saved["fsr"], saved["desktop"]) == (
        install, "folders", {"exefs": exefs, "romfs": romfs}, True, True)

    # The built game is swapped for the stand-in game, which records how it was started.
    build = stand_in_game(os.path.join(install, "work", "build"), ["version ORVEX Recomp 1.0.0", "exit 0"])
    click(launcher, "build-next")
    launcher.until("return currentScreen() === 'ready' && "
                   "document.getElementById('built-line').textContent === 'Built and checked · 1.0.0'", "Ready")
    assert text(launcher, "last-played") == "Never"
    screenshot(launcher, "road-6-ready.png")

    click(launcher, "play")
    started = os.path.join(build, "orvex.started")
    wait_until(lambda: os.path.exists(started), "the game to start")
    with open(started) as f:
        lines = f.read().splitlines()
    assert "cwd " + build in lines or any(line.startswith("cwd ") for line in lines)
    wait_until(launcher.window.mapped, "the window after the game")
    launcher.until("return document.getElementById('last-played').textContent === 'Today'", "the played redraw")
    assert launcher.calls("play")[0]["args"]["install"] == install
