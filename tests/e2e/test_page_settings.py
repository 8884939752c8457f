"""Settings: the short page before any build, the three pages and their pager,
every setting written back to the state file, full screen in the game's own
settings file, moving the saves, Rebuild, and uninstalling."""
import fcntl
import hashlib
import json
import os
import shutil
import subprocess

from conftest import artifact_path, save_state, wait_until
from page_tools import chooser_answers, click, scripted, stand_in_programs
from test_page_help import make_install, opened, start_with_opener

LAUNCHER_JSON = ("data", "ORVEXRecomp", "launcher.json")
LITE_PARTS = ["theme-row", "support-card", "updates-card"]


def saved(home):
    with open(os.path.join(home, *LAUNCHER_JSON)) as f:
        return json.load(f)


def parts_in(launcher):
    """For each shared part: how many there are and the settings page that holds it."""
    return launcher.js("""return arguments[0].map((id) => [document.querySelectorAll('#' + id).length,
        document.getElementById(id).closest('[data-settings-page]').dataset.settingsPage])""", LITE_PARTS)


def shown_ids(launcher, ids):
    return launcher.js("return arguments[0].map((id) => !document.getElementById(id).hidden)", ids)


def settings_alone(start, home):
    """Settings of the saved install. pgrep stands in: a stand-in game that another test
    run on this machine has started would count as this player's game running."""
    return start({"ORVEX_LAUNCHER_SCREEN": "settings", "PATH": stand_in_programs(home, {"pgrep": "exit 1"})})


def installed(home, **fields):
    install = make_install(home)
    save_state(home, install=install, **fields)
    return install


def test_the_short_page_borrows_the_shared_parts_and_gives_them_back(launcher, home):
    launcher.dismiss_welcome()
    click(launcher, "btn-settings")
    assert launcher.js("return currentScreen()") == "settings"
    assert parts_in(launcher) == [[1, "short"]] * 3
    assert shown_ids(launcher, ["settings-pager", "settings-rebuild", "settings-uninstall"]) == [False] * 3
    assert launcher.js("return [document.getElementById('set-update-line').textContent,"
                       " document.getElementById('set-versions').textContent ===" 
                       " document.getElementById('launcher-version').textContent]") == [
        "Checked when the launcher starts", True]
    launcher.driver.save_screenshot(artifact_path("settings-short.png"))
    click(launcher, "settings-back")
    assert launcher.js("return currentScreen()") == "home"

    install = make_install(home)
    launcher.js("inst = Object.assign({}, arguments[0]); showSettings()", {"install": install, "saves": "install"})
    assert parts_in(launcher) == [[1, "1"], [1, "1"], [1, "2"]]
    assert shown_ids(launcher, ["settings-pager", "settings-rebuild", "settings-uninstall"]) == [True] * 3


def test_the_pager_moves_within_three_pages(start, home):
    installed(home)
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    pager = """return [document.getElementById('settings-at').textContent,
        document.getElementById('settings-prev').disabled, document.getElementById('settings-next').disabled,
        document.getElementById('settings-prev').title, document.getElementById('settings-next').title,
        Array.from(document.querySelectorAll('[data-settings-page]')).filter((p) => !p.hidden)
          .map((p) => p.dataset.settingsPage)]"""
    assert launcher.js(pager) == ["1 / 3", True, False, "", "Next: where things are kept", ["1"]]
    launcher.driver.save_screenshot(artifact_path("settings-1.png"))
    click(launcher, "settings-next")
    assert launcher.js(pager) == ["2 / 3", False, False, "Back: playing", "Next: launcher", ["2"]]
    launcher.driver.save_screenshot(artifact_path("settings-2.png"))
    click(launcher, "settings-next")
    assert launcher.js(pager) == ["3 / 3", False, True, "Back: where things are kept", "", ["3"]]
    launcher.driver.save_screenshot(artifact_path("settings-3.png"))
    click(launcher, "settings-prev")
    assert launcher.js(pager)[0] == "2 / 3"
    # No page scrolls in the window's smallest size.
    assert launcher.js("""const body = document.querySelector('[data-screen=settings] .side-body');
        return [1, 2, 3].map((n) => { settingsPage(n); return body.scrollHeight <= body.clientHeight; })""") == [
        True, True, True]


def test_every_switch_and_radio_is_written_to_the_state_file(start, home):
    install = installed(home)
    os.makedirs(os.path.join(home, "Desktop"))
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    launcher.until("return currentScreen() === 'settings'", "Settings")
    assert launcher.js("return document.getElementById('set-folder').textContent") == install
    # Each press (an element on a page) and the state field it changes, with the value written.
    presses = [
        (1, "[data-onplay=minimise]", "onPlay", "minimise"),
        (1, "[data-onplay=close]", "onPlay", "close"),
        (1, "#set-cheats", "cheats", False),
        (1, "#set-mods", "mods", False),
        (1, "#set-showlog", "showLog", True),
        (1, "#set-hint", "controlsHint", False),
        (1, "#set-mods", "mods", True),
        (2, "#set-freeup", "freeUp", True),
        (2, "#set-desktop", "desktop", True),
        (2, "#set-startmenu", "startMenu", True),
        (3, "#set-straight", "straightToGame", True),
        (3, "#set-straight", "straightToGame", False),
    ]
    for page, selector, key, value in presses:
        launcher.js("settingsPage(arguments[0])", page)
        before = saved(home)
        launcher.driver.find_element("css selector", selector).click()
        launcher.until("return inst[arguments[0]] === arguments[1]", selector, key, value)
        after = launcher.js("return inst")
        state = saved(home)
        assert state[key] == value, selector
        assert {k: v for k, v in state.items() if k != key} == {k: v for k, v in before.items() if k != key}
        assert state == after  # the state is sent whole
    assert launcher.js("return document.querySelector('[data-onplay=close]').getAttribute('aria-checked')") == "true"
    # The shortcut switches also wrote their files.
    shortcuts = [f for _, _, files in os.walk(home) for f in files if f.endswith(".desktop")]
    assert len(shortcuts) == 2
    assert launcher.calls("make_shortcuts")[-1]["args"]["state"]["startMenu"] is True


def test_a_failing_save_keeps_the_new_value_and_says_so(start, home):
    install = make_install(home)
    blocker = os.path.join(home, "blocker")
    open(blocker, "w").close()
    launcher = start({"ORVEX_LAUNCHER_STATE": os.path.join(blocker, "launcher.json")})
    launcher.dismiss_welcome()
    launcher.js("inst = {install: arguments[0], saves: 'install', mods: true}; showSettings()", install)
    click(launcher, "set-mods")
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent.startsWith('Could not save: '),"
                       " inst.mods, document.getElementById('set-mods').getAttribute('aria-checked')]") == [
        "Settings", True, False, "false"]


def test_full_screen_lives_in_the_games_settings_file(start, home):
    install = make_install(home, "ORVEX_WINDOW=fullscreen\nOTHER=1\n")
    save_state(home, install=install)
    launcher = settings_alone(start, home)
    launcher.started()
    launcher.until("return document.getElementById('set-full').getAttribute('aria-checked') === 'true'", "full screen")
    click(launcher, "set-full")
    launcher.until("return document.getElementById('set-full').getAttribute('aria-checked') === 'false'", "windowed")
    with open(os.path.join(install, "settings.ini")) as f:
        lines = f.read().splitlines()
    assert "OTHER=1" in lines and "ORVEX_WINDOW=fullscreen" not in lines
    assert "fullScreen" not in saved(home)


TEXT_FILE_CAP = 4 << 20  # the launcher's cap on the small text files it reads


def test_a_settings_file_too_large_to_read_is_left_as_it_is_and_the_switch_says_why(start, home):
    lines = "ORVEX_VOLUME=7\nORVEX_WINDOW=windowed\nORVEX_LANG=fr\n"
    big = lines * (TEXT_FILE_CAP // len(lines) + 1)
    install = make_install(home, big)
    save_state(home, install=install)
    launcher = settings_alone(start, home)
    launcher.started()
    click(launcher, "set-full")
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent,"
                       " document.getElementById('set-full').getAttribute('aria-checked')]") == [
        "Full screen",
        "%s could not be read: the file is larger than %d bytes. It was left as it is."
        % (os.path.join(install, "settings.ini"), TEXT_FILE_CAP),
        "false"]
    with open(os.path.join(install, "settings.ini")) as f:
        assert f.read() == big


def test_moving_the_saves_both_ways(start, home):
    install = installed(home)
    os.makedirs(os.path.join(install, "save"))
    with open(os.path.join(install, "save", "slot1.dat"), "w") as f:
        f.write("progress")
    launcher = settings_alone(start, home)
    launcher.started()
    launcher.js("settingsPage(2)")
    launcher.driver.find_element("css selector", "[data-saves-to=install]").click()  # already chosen: nothing
    assert launcher.js("return document.getElementById('move-dlg').open") is False
    launcher.driver.find_element("css selector", "[data-saves-to=appdata]").click()
    assert launcher.js("return document.getElementById('move-text').textContent") == \
        "Your saves and settings move to your home folder. They stay there if the game folder is deleted."
    launcher.driver.save_screenshot(artifact_path("settings-move.png"))
    click(launcher, "move-yes")
    launcher.until("return inst.saves === 'appdata'", "the saves to move")
    assert saved(home)["saves"] == "appdata"
    assert os.path.exists(os.path.join(home, "data", "ORVEXRecomp", "save", "slot1.dat"))
    launcher.driver.find_element("css selector", "[data-saves-to=install]").click()
    assert launcher.js("return document.getElementById('move-text').textContent") == \
        "Your saves and settings move into the game folder, next to the game."
    click(launcher, "move-yes")
    launcher.until("return inst.saves === 'install'", "the saves to come back")
    assert saved(home)["saves"] == "install"
    assert os.path.exists(os.path.join(install, "save", "slot1.dat"))


def test_moving_onto_existing_saves_is_refused_with_the_sentence(start, home):
    install = installed(home)
    os.makedirs(os.path.join(install, "save"))
    os.makedirs(os.path.join(home, "data", "ORVEXRecomp", "save", "old"))
    launcher = settings_alone(start, home)
    launcher.started()
    launcher.js("settingsPage(2)")
    launcher.driver.find_element("css selector", "[data-saves-to=appdata]").click()
    click(launcher, "move-yes")
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent, inst.saves]") == [
        "Saves weren't moved", "install"]
    assert saved(home)["saves"] == "install"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


def choose_saves_place(launcher, place):
    launcher.driver.find_element("css selector", "[data-saves-to=%s]" % place).click()
    launcher.until("return document.getElementById('move-dlg').open", "the move popup")
    click(launcher, "move-yes")


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()


def files_below(folder):
    """Every file below the folder, by its path there, with its text."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = read(path)
    return found


def folder_identity(path):
    """A folder as a move's record notes it: its device, its inode and the time it was
    made, in nanoseconds (0 where the file system keeps none)."""
    info = os.stat(path)
    seconds, _, fraction = subprocess.run(["stat", "--format=%.9W", path], check=True, capture_output=True,
                                          text=True).stdout.strip().partition(".")
    return {"device": info.st_dev, "inode": info.st_ino, "born": int(seconds) * 10**9 + int(fraction or 0)}


def noted_folders(place):
    """The folders a move notes of a place whose settings.ini and save folder are in it."""
    save = os.path.join(place, "save")
    saves = {("" if root == save else os.path.relpath(root, save)): folder_identity(root) for root, _, _ in os.walk(save)}
    return {"settings": folder_identity(place), "saves": saves}


def left_move_to_the_data_folder(home):
    """What a launcher killed in the middle of a move to the data folder leaves, after
    the game's game.ini was pointed at the copies: the game has played on there since,
    so the data folder's files are newer than the install folder's. The record notes the
    folders the move copied between. The lock file stays from then on. Answers the
    install folder, the data folder and the game.ini."""
    install = installed(home)
    data = os.path.join(home, "data", "ORVEXRecomp")
    write(os.path.join(install, "save", "slot1.dat"), "progress")
    write(os.path.join(install, "settings.ini"), "S=1\n")
    write(os.path.join(data, "save", "slot1.dat"), "progress, later")
    write(os.path.join(data, "save", "slot2.dat"), "new")
    write(os.path.join(data, "settings.ini"), "S=2\n")
    game_ini = os.path.join(install, "work", "build", "game.ini")
    write(game_ini, "ORVEX_SAVE=%s/save\nORVEX_SETTINGS_FILE=%s/settings.ini\n" % (data, data))
    write(os.path.join(data, "saves-move.json"), json.dumps(
        {"install": install, "from": "install", "to": "appdata", "phase": "copying", "made": [],
         "copied": {"saves": {"slot1.dat": digest("progress")}, "settings": digest("S=1\n")},
         "folders": {"from": noted_folders(install), "to": noted_folders(data)}}))
    write(os.path.join(data, "records.lock"), "")
    return install, data, game_ini


SHOWN_PLACE = "return [inst.saves, document.querySelector('[data-saves-to=appdata]').getAttribute('aria-checked')]"


def test_a_move_stopped_after_game_ini_named_the_new_place_is_finished_at_the_next_start(start, home):
    """The next start finishes the move before Settings shows where the saves are."""
    install, data, game_ini = left_move_to_the_data_folder(home)
    launcher = settings_alone(start, home)
    launcher.started()
    launcher.js("settingsPage(2)")
    assert launcher.js(SHOWN_PLACE) == ["appdata", "true"]
    assert saved(home)["saves"] == "appdata"
    assert not os.path.exists(os.path.join(install, "save"))
    assert not os.path.exists(os.path.join(data, "saves-move.json"))

    choose_saves_place(launcher, "install")
    launcher.until("return inst.saves === 'install'", "the saves to come back")
    assert [read(os.path.join(install, "save", "slot1.dat")), read(os.path.join(install, "save", "slot2.dat")),
            read(os.path.join(install, "settings.ini"))] == ["progress, later", "new", "S=2\n"]
    assert read(game_ini) == "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n"
    assert saved(home)["saves"] == "install"


def test_a_left_move_that_another_launcher_is_making_is_left_alone_and_settings_shows_where_the_game_reads(
        start, home):
    """A second launcher started while the first one moves the saves: the move's record
    is not one that was stopped, and nothing of it is touched while the first one holds
    the records' lock. This test's process stands in for that first launcher."""
    install, data, game_ini = left_move_to_the_data_folder(home)
    with open(os.path.join(data, "records.lock")) as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        before = [files_below(install), files_below(data)]
        launcher = settings_alone(start, home)
        launcher.started()
        launcher.js("settingsPage(2)")
        # The game reads the data folder; the state file still says otherwise.
        assert launcher.js(SHOWN_PLACE) == ["appdata", "true"]
        assert [files_below(install), files_below(data)] == before
        assert saved(home)["saves"] == "install"

        choose_saves_place(launcher, "install")
        launcher.until("return document.getElementById('soon').open", "the refusal")
        assert launcher.js("return [document.getElementById('soon-title').textContent,"
                           " document.getElementById('soon-text').textContent]") == [
            "Saves weren't moved",
            "Another launcher window is moving the saves or uninstalling the game. Try again when it has finished."]
        assert launcher.js(SHOWN_PLACE) == ["appdata", "true"]
        assert [files_below(install), files_below(data)] == before
        assert saved(home)["saves"] == "install"
        click(launcher, "soon-ok")
    launcher.until("return !document.getElementById('soon').open", "the refusal to close")

    # The lock let go: the left move is finished first (game.ini names the data
    # folder), then the saves come back to the install folder.
    choose_saves_place(launcher, "install")
    launcher.until("return inst.saves === 'install'", "the saves to come back")
    assert files_below(os.path.join(install, "save")) == {"slot1.dat": "progress, later", "slot2.dat": "new"}
    assert read(os.path.join(install, "settings.ini")) == "S=2\n"
    for name in ("save", "settings.ini", "saves-move.json"):
        assert not os.path.exists(os.path.join(data, name)), name
    assert read(game_ini) == "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n"
    assert saved(home)["saves"] == "install"


def test_a_left_move_waits_while_the_install_folder_is_away(start, home):
    """The install folder on a drive not mounted yet: without the game.ini the game
    reads, nothing tells which place holds the newest saves, so nothing is touched."""
    install, data, game_ini = left_move_to_the_data_folder(home)
    away = os.path.join(home, "Games", "away")
    os.rename(install, away)
    before = [files_below(away), files_below(data)]
    first = start({"PATH": stand_in_programs(home, {"pgrep": "exit 1"})})
    first.started()
    assert first.js("return [currentScreen(), inst]") == ["home", None]
    assert [files_below(away), files_below(data)] == before
    assert saved(home)["saves"] == "install"
    first.close()

    os.rename(away, install)
    second = settings_alone(start, home)
    second.started()
    second.js("settingsPage(2)")
    assert second.js(SHOWN_PLACE) == ["appdata", "true"]
    assert saved(home)["saves"] == "appdata"
    for name in ("save", "settings.ini"):
        assert not os.path.exists(os.path.join(install, name)), name
    assert not os.path.exists(os.path.join(data, "saves-move.json"))
    assert files_below(os.path.join(data, "save")) == {"slot1.dat": "progress, later", "slot2.dat": "new"}
    assert read(os.path.join(data, "settings.ini")) == "S=2\n"
    assert read(game_ini) == "ORVEX_SAVE=%s/save\nORVEX_SETTINGS_FILE=%s/settings.ini\n" % (data, data)


def test_a_left_move_whose_install_folder_was_set_up_again_keeps_the_saves_of_the_data_folder(start, home):
    """The player deleted the install folder after the move was stopped and set it up
    again at its path, saves in the game folder: the data folder holds the only saves
    left, the move's untouched copy among them. The next start sends the game there,
    deletes nothing, and a move back into the install folder brings them all."""
    install, data, game_ini = left_move_to_the_data_folder(home)
    write(os.path.join(data, "save", "slot1.dat"), "progress")  # the copy, as the move made it
    shutil.rmtree(install)
    installed(home)
    write(game_ini, "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n")
    os.makedirs(os.path.join(install, "save"))
    left = files_below(data)
    launcher = settings_alone(start, home)
    launcher.started()
    launcher.js("settingsPage(2)")
    assert launcher.js(SHOWN_PLACE) == ["appdata", "true"]
    assert saved(home)["saves"] == "appdata"
    assert read(game_ini) == "ORVEX_SAVE=%s/save\nORVEX_SETTINGS_FILE=%s/settings.ini\n" % (data, data)
    del left["saves-move.json"]
    assert files_below(data) == dict(left, **{"launcher.json": read(os.path.join(data, "launcher.json"))})

    choose_saves_place(launcher, "install")
    launcher.until("return inst.saves === 'install'", "the saves to come back")
    assert files_below(os.path.join(install, "save")) == {"slot1.dat": "progress", "slot2.dat": "new"}
    assert read(os.path.join(install, "settings.ini")) == "S=2\n"
    assert read(game_ini) == "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n"


def test_a_move_while_a_build_holds_the_folder_is_refused_and_names_no_place(start, home):
    install = installed(home)
    write(os.path.join(install, "save", "slot1.dat"), "progress")
    write(os.path.join(install, "work", "build", "game.ini"), "ORVEX_SAVE=../../save\n")
    launcher = settings_alone(start, home)
    launcher.started()
    launcher.js("settingsPage(2)")
    # The processes of a build hold its folder's lock, also when their launcher has
    # gone: this test's process stands in for them.
    with open(os.path.join(install, "work", "build.lock"), "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        choose_saves_place(launcher, "appdata")
        launcher.until("return document.getElementById('soon').open", "the refusal")
        assert launcher.js("return [document.getElementById('soon-title').textContent,"
                           " document.getElementById('soon-text').textContent, inst.saves]") == [
            "Saves weren't moved", "A build is running. Move the saves when it has finished.", "install"]
        assert read(os.path.join(install, "save", "slot1.dat")) == "progress"
        assert not os.path.exists(os.path.join(home, "data", "ORVEXRecomp", "save"))
        assert saved(home)["saves"] == "install"
        click(launcher, "soon-ok")
    launcher.until("return !document.getElementById('soon').open", "the refusal to close")
    choose_saves_place(launcher, "appdata")
    launcher.until("return inst.saves === 'appdata'", "the saves to move")
    assert read(os.path.join(home, "data", "ORVEXRecomp", "save", "slot1.dat")) == "progress"


def test_open_and_support_go_through_the_opener(start, home):
    install = installed(home)
    launcher = start_with_opener(start, home, {"ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    click(launcher, "set-coffee")
    # Each opening is a program of its own: the next press waits for the first, so that they
    # are recorded in the order pressed.
    wait_until(lambda: opened(home), "the support page")
    launcher.js("settingsPage(2)")
    click(launcher, "set-open-folder")
    wait_until(lambda: len(opened(home)) == 2, "both openings")
    assert opened(home)[0].startswith("https://") and opened(home)[1] == install
    assert launcher.calls("open_link") == [{"cmd": "open_link", "args": {"which": "coffee"}}]


def test_rebuild_asks_for_the_last_builds_files_and_opens_game_files(start, home):
    install = installed(home)
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    click(launcher, "settings-rebuild")
    launcher.until("return currentScreen() === 'files'", "Game files")
    assert launcher.calls("extracted_files") == [{"cmd": "extracted_files", "args": {"install": install}}]
    assert launcher.js("return [rebuildFlow, optionsFromPlay, useFound, foundFiles]") == [True, False, True, False]
    click(launcher, "files-back")
    assert launcher.js("return [currentScreen(), rebuildFlow]") == ["settings", False]


def uninstall_fixture(home):
    install = installed(home)
    with open(os.path.join(install, "config.toml"), "w") as f:
        f.write("# Written by the ORVEX Recomp launcher\n")
    os.makedirs(os.path.join(install, "screenshots"))
    with open(os.path.join(install, "screenshots", "a.png"), "wb") as f:
        f.write(b"x" * 2048)
    os.makedirs(os.path.join(install, "mods"))
    return install


UNINSTALL_TICKS = """return ['uninstall-saves', 'uninstall-shots', 'uninstall-mods', 'uninstall-launcher'].map((id) => {
    const t = document.getElementById(id); const size = t.querySelector('.size');
    return [t.getAttribute('aria-checked'), t.hidden, size ? size.textContent : null]; })"""


def test_uninstall_shows_sizes_and_ticks_then_returns_home(start, home):
    install = uninstall_fixture(home)
    launcher = settings_alone(start, home)
    launcher.started()
    click(launcher, "settings-uninstall")
    launcher.until("return document.getElementById('uninstall-dlg').open", "the uninstall popup")
    assert launcher.js(UNINSTALL_TICKS) == [
        ["true", False, "(empty)"], ["true", False, "(0.1 MB)"], ["false", False, "(empty)"], ["false", True, None]]
    assert launcher.js("return [document.getElementById('uninstall-text').textContent, document.activeElement.id]") == [
        "Deletes the game files and the build (0.1 MB) from %s." % install, "uninstall-no"]
    launcher.driver.save_screenshot(artifact_path("uninstall.png"))
    click(launcher, "uninstall-yes")
    launcher.until("return currentScreen() === 'home'", "Home")
    assert launcher.js("return [inst, document.getElementById('game-version').textContent]") == [
        None, "ORVEX Recomp · not built yet"]
    args = launcher.calls("uninstall")[0]["args"]
    assert [args["keepSaves"], args["keepShots"], args["keepMods"], args["launcher"]] == [True, True, False, False]
    assert os.listdir(install) == ["screenshots"]


def test_a_found_install_shows_and_uninstalls_the_saves_its_game_reads_and_no_other(start, home):
    """The state names install B, its saves in the data folder and its drive not
    mounted, so the launcher opens on Home. "Find it" picks install A, whose
    game.ini names A's own folder: Settings shows A's place, the uninstall popup
    sizes A's saves, and an uninstall that does not keep them deletes A's and
    leaves B's in the data folder whole."""
    found = uninstall_fixture(home)
    write(os.path.join(found, "work", "build", "game.ini"),
          "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n")
    for n in (1, 2):
        write(os.path.join(found, "save", "slot%d.dat" % n), "A" * (256 << 10))
    write(os.path.join(found, "settings.ini"), "ORVEX_WINDOW=windowed\n")

    data = os.path.join(home, "data", "ORVEXRecomp")
    for n in range(1, 8):
        write(os.path.join(data, "save", "slot%d.dat" % n), "B's progress %d " % n * 20000)
    write(os.path.join(data, "settings.ini"), "ORVEX_WINDOW=fullscreen\n")
    save_state(home, install=os.path.join(home, "Drive", "ORVEX Recomp"), saves="appdata")
    b_saves = files_below(data)
    del b_saves["launcher.json"]
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": chooser_answers(home, found),
                      "PATH": stand_in_programs(home, {"pgrep": "exit 1"})})
    launcher.dismiss_welcome()
    assert launcher.js("return [currentScreen(), inst]") == ["home", None]
    click(launcher, "home-find")
    launcher.until("return currentScreen() === 'ready'", "the Ready screen")
    assert saved(home)["saves"] == "install"

    click(launcher, "btn-settings")
    launcher.until("return currentScreen() === 'settings'", "Settings")
    launcher.js("settingsPage(2)")
    assert launcher.js("return [inst.install, inst.saves,"
                       " document.querySelector('[data-saves-to=install]').getAttribute('aria-checked')]") == [
        found, "install", "true"]

    click(launcher, "settings-uninstall")
    launcher.until("return document.getElementById('uninstall-dlg').open", "the uninstall popup")
    assert launcher.js(UNINSTALL_TICKS)[0] == ["true", False, "(0.5 MB)"]  # A's two saves, not B's seven
    click(launcher, "uninstall-saves")
    click(launcher, "uninstall-yes")
    launcher.until("return currentScreen() === 'home'", "Home")
    assert launcher.calls("uninstall")[0]["args"]["saves"] == "install"
    for name in ("save", "settings.ini"):
        assert not os.path.exists(os.path.join(found, name)), name
    assert files_below(data) == b_saves


def test_a_refused_uninstall_shows_its_sentence_and_keeps_the_install(start, home):
    install = installed(home)  # no mark of this launcher in the folder
    launcher = settings_alone(start, home)
    launcher.started()
    click(launcher, "settings-uninstall")
    launcher.until("return document.getElementById('uninstall-dlg').open", "the uninstall popup")
    click(launcher, "uninstall-yes")
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent, currentScreen(), inst.install]") == [
        "Couldn't uninstall", install + " doesn't look like a game folder this launcher made.", "settings", install]


def test_an_uninstall_failing_after_the_files_went_returns_home(start, home):
    # Running as root, nothing makes a removal after the game's files fail for real:
    # the late failure is scripted, and the files are gone as they would be by then.
    install = uninstall_fixture(home)
    replies = scripted(home, {"cmd": "uninstall", "err": "Couldn't remove the launcher's settings."})
    launcher = start({"ORVEX_LAUNCHER_SCREEN": "settings", "ORVEX_TEST_REPLIES": replies})
    launcher.started()
    click(launcher, "settings-uninstall")
    launcher.until("return document.getElementById('uninstall-dlg').open", "the uninstall popup")
    for name in ("work", "logs", "config.toml"):
        path = os.path.join(install, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    click(launcher, "uninstall-yes")
    launcher.until("return document.getElementById('soon').open", "the message popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent, currentScreen(), inst]") == [
        "Couldn't uninstall", "Couldn't remove the launcher's settings.", "home", None]
