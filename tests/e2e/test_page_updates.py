"""The update offers: their order with "Later" and Escape, the launcher offer's
variants, release notes shown as text, "Check now" and "Select zip", against a
local releases feed file and the real commands."""
import hashlib
import json
import os
import shutil
import threading
import zipfile

import pytest

from conftest import artifact_path, save_state, wait_until
from page_tools import chooser_answers, click, copied_launcher, scripted, stand_in_programs, text
from test_page_help import STANDIN, make_install, opened, start_with_opener

PAGE = "https://github.com/Quennel/ORVEXRecomp/releases/tag/launcher-v1.7.0"
TITLE = "return document.getElementById('update-title').textContent"
TEXT = "return document.getElementById('update-text').textContent"
ACTION = "return document.getElementById('update-yes').textContent"
OPEN = "return document.getElementById('update-dlg').open"


def launcher_release(version="1.7.0", body="## New\n- Faster start"):
    return {"tag_name": "launcher-v" + version, "html_url": PAGE, "body": body, "assets": []}


def write_feed(home, releases):
    path = os.path.join(home, "feed.json")
    with open(path, "w") as f:
        json.dump(releases, f)
    return path


def test_offer_order_later_and_escape(start, home):
    # The native check never answers a waiting rebuild together with a newer game
    # (a newer game replaces the rebuild), so the page's order is tried with a scripted reply.
    reply = {"rebuild": "1.4.0", "rebuild_notes": "rebuild notes",
             "launcher": {"version": "1.7.0", "page": PAGE, "notes": "", "url": "", "sha256": "", "size": 0,
                          "portable": False},
             "game": {"version": "1.5.0", "url": "https://x/g.zip", "sha256": "a" * 64, "size": 3 * 1024 * 1024,
                      "notes": ""},
             "offline": False}
    replies = scripted(home, *[{"cmd": "check_updates", "ok": reply}] * 8)
    launcher = start({"ORVEX_TEST_REPLIES": replies})
    launcher.dismiss_welcome()
    launcher.js("inst = {install: '/games/x', saves: 'install'}; window.__info = {version: '1.3.0'}")
    launcher.driver.execute_async_script("showUpdates(window.__info).then(arguments[0])")
    assert launcher.js(TITLE) == "Game update 1.4.0 is ready"
    assert launcher.js("return [document.activeElement.id, document.getElementById('update-notes').textContent]") == [
        "update-yes", "rebuild notes"]
    launcher.driver.save_screenshot(artifact_path("update-rebuild.png"))
    seen = []
    for _ in range(3):
        before = launcher.js(TITLE)
        click(launcher, "update-later")
        launcher.until("return document.getElementById('update-dlg').open !== true ||"
                       " document.getElementById('update-title').textContent !== arguments[0]", "the next offer",
                       before)
        seen.append([launcher.js(OPEN), launcher.js(TITLE), launcher.js(ACTION)])
        if not seen[-1][0]:
            break
    assert seen == [[True, "Launcher 1.7.0", "Download"],
                    [True, "Game update 1.5.0", "Update"],
                    [False, "Game update 1.5.0", "Update"]]
    # Everything is put off: nothing more until Check now.
    launcher.driver.execute_async_script("showUpdates(window.__info).then(arguments[0])")
    assert launcher.js(OPEN) is False
    # Escape does not put an offer off.
    launcher.js("laterFor.clear()")
    launcher.driver.execute_async_script("showUpdates(window.__info).then(arguments[0])")
    launcher.driver.find_element("id", "update-yes").send_keys("\ue00c")
    launcher.until("return !document.getElementById('update-dlg').open", "Escape to close")
    launcher.driver.execute_async_script("showUpdates(window.__info).then(arguments[0])")
    assert launcher.js(TITLE) == "Game update 1.4.0 is ready"


@pytest.mark.parametrize("linux, offer, text, action", [
    (True, {"sha256": "a" * 64, "portable": False}, "A new launcher is out. Download ORVEX-Recomp-Launcher-1.7.0-x86_64"
     ".AppImage, make it executable and use it instead of this one; your game and saves stay.", "Download"),
    (False, {"sha256": "", "portable": False},
     "A new launcher is out. Download it and install it over this one; your game and saves stay.", "Download"),
    (False, {"sha256": "a" * 64, "portable": True}, "A new launcher is out. Download ORVEX-Recomp-Launcher-1.7.0"
     "-portable.zip and unpack it over this folder; your game and saves stay.", "Download"),
    (False, {"sha256": "a" * 64, "portable": False, "size": 5 * 1024 * 1024}, "A new launcher is out: 5.0 MB to "
     "download. The launcher closes, installs it and opens again; your game and saves stay.", "Update"),
])
def test_launcher_offer_variants(launcher, linux, offer, text, action):
    launcher.dismiss_welcome()
    full = dict({"version": "1.7.0", "page": PAGE, "notes": "", "url": "https://x/s.exe", "size": 0}, **offer)
    launcher.js("LINUX = arguments[0]; offerLauncher(arguments[1])", linux, full)
    assert [launcher.js(TITLE), launcher.js(TEXT), launcher.js(ACTION)] == ["Launcher 1.7.0", text, action]


def test_on_linux_the_launcher_offer_opens_the_release_page_and_downloads_nothing(start, home):
    feed = write_feed(home, [launcher_release()])
    launcher = start_with_opener(start, home, {"ORVEX_UPDATE_FEED": feed})
    launcher.dismiss_welcome()  # the first-run offer comes once the welcome closes
    launcher.until("return document.getElementById('update-dlg').open", "the launcher offer")
    assert [launcher.js(TITLE), launcher.js(ACTION)] == ["Launcher 1.7.0", "Download"]
    launcher.driver.save_screenshot(artifact_path("update-launcher.png"))
    click(launcher, "update-yes")
    wait_until(lambda: opened(home), "the release page")
    assert opened(home) == [PAGE]
    assert launcher.calls("download_launcher_update") == []
    assert launcher.js(OPEN) is False


def test_release_notes_are_text(launcher):
    launcher.dismiss_welcome()
    notes = ("# What's **new**\n- First `fix`\n* Second <b>bold</b>\n\nAfter <img src=x onerror=alert(1)>\n"
             "-not an item\n- Third")
    launcher.js("renderNotes(arguments[0])", notes)
    shape = launcher.js("""return Array.from(document.getElementById('update-notes').children).map((el) =>
        [el.tagName, el.tagName === 'UL' ? Array.from(el.children).map((li) => li.textContent) : el.textContent])""")
    assert shape == [["H4", "What's new"], ["UL", ["First fix", "Second <b>bold</b>"]],
                     ["P", "After <img src=x onerror=alert(1)>"], ["P", "-not an item"], ["UL", ["Third"]]]
    assert launcher.js("return document.querySelectorAll('#update-notes img, #update-notes b').length") == 0
    launcher.js("renderNotes('\\n  \\n')")
    assert launcher.js("return document.getElementById('update-notes-box').hidden") is True


@pytest.mark.parametrize("feed, line", [
    ([], "This launcher is up to date"),
    (None, "Couldn't reach GitHub. Try again later."),
])
def test_check_now_before_any_build(start, home, feed, line):
    path = write_feed(home, feed) if feed is not None else os.path.join(home, "no-feed.json")
    launcher = start({"ORVEX_UPDATE_FEED": path})
    launcher.dismiss_welcome()
    launcher.js("showSettings()")
    click(launcher, "set-check")
    launcher.until("return document.getElementById('set-check').textContent === 'Check now'", "the check")
    assert launcher.js("return document.getElementById('set-update-line').textContent") == line
    assert launcher.calls("check_updates")[-1]["args"]["fresh"] is True


def test_check_now_with_an_install_offers_again_what_later_put_off(start, home):
    install = make_install(home)
    save_state(home, install=install)
    feed = write_feed(home, [launcher_release()])
    launcher = start({"ORVEX_UPDATE_FEED": feed, "ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    launcher.js("laterFor.add('launcher 1.7.0'); settingsPage(2)")
    click(launcher, "set-check")
    launcher.until("return document.getElementById('update-dlg').open", "the launcher offer")
    assert launcher.js(TITLE) == "Launcher 1.7.0"
    launcher.js("document.getElementById('update-dlg').close()")
    write_feed(home, [])
    click(launcher, "set-check")
    launcher.until("return document.getElementById('set-update-line').textContent !== ''", "the update line")
    assert launcher.js("return document.getElementById('set-update-line').textContent") == "Everything is up to date"


def test_select_zip_cancelled_bad_and_without_a_folder(start, home):
    bad = os.path.join(home, "bad.zip")
    with zipfile.ZipFile(bad, "w") as z:
        z.writestr("readme.txt", "not game code")
    answers = chooser_answers(home, None, bad, bad)
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.dismiss_welcome()
    launcher.js("showSettings()")
    click(launcher, "set-zip")  # cancelled: nothing
    wait_until(lambda: len(launcher.calls("dialog")) == 1, "the chooser")
    assert launcher.calls("dialog")[0]["args"]["filters"] == [{"name": "Game update zip", "extensions": ["zip"]}]
    assert launcher.calls("install_game_file") == []
    launcher.js("options.install = arguments[0]", os.path.join(home, "new install"))
    click(launcher, "set-zip")
    launcher.until("return document.getElementById('soon').open", "the failure")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('set-update-line').textContent]") == [
        "Game file wasn't installed", "The game file was not installed"]
    launcher.js("document.getElementById('soon').close(); options.install = ''")
    click(launcher, "set-zip")
    launcher.until("return document.getElementById('soon').open", "the refusal")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent]") == [
        "Update game from file", "Choose the install folder first."]
    assert len(launcher.calls("install_game_file")) == 1


def code_zip(home, version):
    path = os.path.join(home, "orvexrecomp-game-%s.zip" % version)
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("release.toml", 'version = "%s"\nprotocol = 2\nmin_launcher = "1.6.0"\n' % version)
        z.writestr("notes.md", "## Game %s\n- **Better** shadows\n" % version)
        z.writestr("tools/orvex/__init__.py", "")
    return path


def launcher_with_game_code(start, home, env, releases=()):
    """A copied launcher whose resource folder carries game code 1.3.0, a built
    game (the stand-in) that reports 1.3.0, and a feed with `releases`."""
    binary = copied_launcher(home, {"builder/src/release.toml": 'version = "1.3.0"\nprotocol = 2\n'})
    install = make_install(home)
    game = os.path.join(install, "work", "build", "orvex")
    shutil.copy2(STANDIN, game)
    with open(os.path.join(install, "work", "build", "orvex.standin"), "w") as f:
        f.write("version Orvexia 4 Recomp 1.3.0\n")
    save_state(home, install=install)
    return start(dict(env, ORVEX_UPDATE_FEED=write_feed(home, list(releases))), binary), install


def test_select_zip_with_a_good_zip_offers_the_rebuild(start, home):
    good = code_zip(home, "1.4.0")
    answers = chooser_answers(home, good)
    launcher, install = launcher_with_game_code(start, home, {"ORVEX_TEST_DIALOG_ANSWERS": answers,
                                                              "ORVEX_LAUNCHER_SCREEN": "settings"})
    launcher.started()
    launcher.js("settingsPage(2)")
    click(launcher, "set-zip")
    launcher.until("return document.getElementById('update-dlg').open", "the rebuild offer")
    assert launcher.js("return document.getElementById('set-update-line').textContent") == \
        "Game 1.4.0 is installed from a file"
    assert [launcher.js(TITLE), launcher.js(ACTION)] == ["Game update 1.4.0 is ready", "Rebuild"]
    assert launcher.js("return document.getElementById('update-notes').textContent") == "Game 1.4.0Better shadows"
    assert os.path.isfile(os.path.join(install, "builder", "game", "1.4.0", "release.toml"))


def test_select_zip_before_any_build_says_the_first_build_uses_it(start, home):
    good = code_zip(home, "1.4.0")
    answers = chooser_answers(home, good)
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": answers})
    launcher.dismiss_welcome()
    target = os.path.join(home, "new install")
    launcher.js("options.install = arguments[0]; showSettings()", target)
    click(launcher, "set-zip")
    launcher.until("return document.getElementById('soon').open", "the popup")
    assert launcher.js("return [document.getElementById('soon-title').textContent,"
                       " document.getElementById('soon-text').textContent]") == [
        "Game installed", "Game 1.4.0 is installed. The first build uses it."]
    assert os.path.isfile(os.path.join(target, "builder", "game", "1.4.0", "release.toml"))


def test_select_zip_is_disabled_while_its_install_runs(start, home):
    good = code_zip(home, "1.4.0")
    # The install's look at the free space where it unpacks waits behind a gate
    # that the test opens, so the install is surely still under way meanwhile.
    gate = os.path.join(home, "gate")
    os.mkfifo(gate)
    path = stand_in_programs(home, {"df": 'case "$*" in *file.unpack*) cat \'%s\' >/dev/null;; esac\n'
                                          'exec /usr/bin/df "$@"' % gate})
    launcher = start({"ORVEX_TEST_DIALOG_ANSWERS": chooser_answers(home, good, good), "PATH": path})
    launcher.dismiss_welcome()
    target = os.path.join(home, "new install")
    launcher.js("options.install = arguments[0]; showSettings()", target)
    click(launcher, "set-zip")
    launcher.until("return document.getElementById('set-update-line').textContent === 'Installing the game file\u2026'",
                   "the install under way")
    assert launcher.js("return document.getElementById('set-zip').disabled") is True
    launcher.js("document.getElementById('set-zip').click()")  # a second press starts nothing
    with open(gate, "w"):
        pass  # returns once the install waits at the gate, and lets it on
    launcher.until("return document.getElementById('soon').open", "the popup")
    assert text(launcher, "soon-title") == "Game installed"
    launcher.until("return !document.getElementById('set-zip').disabled", "the button back")
    assert len(launcher.calls("dialog")) == 1
    assert len(launcher.calls("install_game_file")) == 1
    assert os.path.isfile(os.path.join(target, "builder", "game", "1.4.0", "release.toml"))


def game_release(archive, url, body="- notes"):
    """Game code 1.5.0 in the feed, downloaded from `url`, checked against `archive`."""
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return {"tag_name": "v1.5.0", "body": body,
            "assets": [{"name": "orvexrecomp-game-1.5.0.zip", "digest": "sha256:" + digest,
                        "browser_download_url": url, "size": os.path.getsize(archive)}]}


def feed_pipe(pipe, archive):
    with open(archive, "rb") as source, open(pipe, "wb") as sink:
        sink.write(source.read())


def test_a_redraw_during_a_game_download_keeps_the_popup_busy(start, home):
    # The download reads a named pipe: it stays under way until the test writes the zip into it.
    archive = code_zip(home, "1.5.0")
    pipe = os.path.join(home, "download.pipe")
    os.mkfifo(pipe)
    launcher, install = launcher_with_game_code(start, home, {}, [game_release(archive, "file://" + pipe)])
    launcher.started()
    # The Ready screen asks for updates by itself once it knows the built version.
    launcher.until("return document.getElementById('update-dlg').open", "the game update offer")
    assert launcher.js(TITLE) == "Game update 1.5.0"
    click(launcher, "update-yes")
    feeder = threading.Thread(target=feed_pipe, args=(pipe, archive), daemon=True)
    try:
        wait_until(lambda: launcher.calls("download_game_update"), "the download")
        # Ready drawn again meanwhile (a played event, freeing space, Back from Settings) finds the same offer.
        launcher.js("onPlayed()")
        launcher.driver.execute_async_script("showUpdates(updatesFor).then(arguments[0])")
        assert launcher.js("""return [document.getElementById('update-dlg').open, document.getElementById('update-yes').disabled,
            document.getElementById('update-later').disabled,
            document.getElementById('update-yes').textContent.startsWith('Downloading…')]""") == [True] * 4
    finally:
        feeder.start()
    launcher.until("return document.getElementById('update-title').textContent === 'Game update 1.5.0 is ready'",
                   "the rebuild offer")
    assert len(launcher.calls("download_game_update")) == 1


def test_a_game_update_is_downloaded_checked_and_then_offered_as_a_rebuild(start, home):
    archive = code_zip(home, "1.5.0")
    release = game_release(archive, "file://" + archive, "- **Faster** `loading`\n<script>x</script>")
    digest = release["assets"][0]["digest"][len("sha256:"):]
    launcher, install = launcher_with_game_code(start, home, {}, [release])
    launcher.started()
    # The Ready screen asks for updates by itself once it knows the built version.
    launcher.until("return document.getElementById('update-dlg').open", "the game update offer")
    assert [launcher.js(TITLE), launcher.js(ACTION)] == ["Game update 1.5.0", "Update"]
    assert launcher.js("return document.getElementById('update-notes').textContent") == "Faster loading<script>x</script>"
    launcher.driver.save_screenshot(artifact_path("update-game.png"))
    click(launcher, "update-yes")
    launcher.until("return document.getElementById('update-title').textContent === 'Game update 1.5.0 is ready'",
                   "the rebuild offer")
    assert launcher.js(OPEN) is True and launcher.js(ACTION) == "Rebuild"
    assert os.path.isfile(os.path.join(install, "builder", "game", "1.5.0", "release.toml"))
    download = launcher.calls("download_game_update")[0]["args"]
    assert [download["version"], download["sha256"]] == ["1.5.0", digest]
    click(launcher, "update-yes")
    launcher.until("return currentScreen() === 'build'", "the build")
    assert launcher.js("return build.kind") == "update"
