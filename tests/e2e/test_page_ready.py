"""The Ready screen drawn from the real install information of a built install:
figures, screenshots, mods and their clashes as the stand-in game reports them,
a mod switch, add-ons and their keys, the originals offer, Play and the game's events."""
import fcntl
import json
import os
import subprocess

import pytest

from conftest import save_state, wait_until
from page_tools import chooser_answers, click, copied_launcher, screenshot, scripted, stand_in_game, text
MARKUP_MOD = "<img src=x>"


def built_install(home, steps):
    install = os.path.join(home, "Games", "ORVEX Recomp")
    stand_in_game(os.path.join(install, "work", "build"), steps)
    return install


def add_mod(install, name):
    os.makedirs(os.path.join(install, "mods", "contents", name, "romfs", "data"))


def add_shots(install, count):
    folder = os.path.join(install, "screenshots")
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        with open(os.path.join(folder, "shot%02d.png" % n), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")


def ready_drawn(launcher):
    launcher.started()
    launcher.until("return currentScreen() === 'ready' && modsInfo !== null", "the Ready screen")


@pytest.mark.parametrize("seconds, shown", [(0, "0 min"), (3599, "60 min"), (3600, "1.0 h"), (35999, "10.0 h"),
                                            (36000, "10 h")])
def test_play_time_words(launcher, seconds, shown):
    assert launcher.js("return playTimeText(arguments[0])", seconds) == shown


def test_last_played_words(launcher):
    cases = launcher.js("""const now = new Date(2026, 2, 10, 0, 5).getTime();
        const at = (d, h, m) => new Date(2026, 2, d, h, m).getTime() / 1000;
        return [lastPlayedText(null, now), lastPlayedText(0, now), lastPlayedText(at(10, 0, 1), now),
                lastPlayedText(at(9, 23, 59), now), lastPlayedText(at(4, 12, 0), now),
                lastPlayedText(at(3, 12, 0), now) === new Date(2026, 2, 3).toLocaleDateString(undefined, {day: 'numeric', month: 'short'}),
                lastPlayedText(new Date(2025, 11, 31).getTime() / 1000, now).includes('2025')]""")
    assert cases == ["Never", "Never", "Today", "Yesterday", "6 days ago", True, True]


def test_mod_labels_and_news_lines(launcher):
    assert launcher.js("return [modLabel('big_mod_1a2b3'), modLabel('big_mod_1A2B3'), modLabel('english patch')]") == [
        "Big Mod", "Big Mod 1A2B3", "English Patch"]
    assert launcher.js("return newsItems(arguments[0])",
                       "# 1.7\n- **Faster** builds. More text\n* `cfg` fixed:\nplain\n-  \n- a\n- b\n- c\n- d") == [
        "Faster", "cfg fixed", "a", "b", "c"]
    # Notes written with Windows line ends give the same lines.
    assert launcher.js("return newsItems(arguments[0])", "# 1.7\r\n- **Faster** builds.\r\n* Saves kept\r\n") == [
        "Faster", "Saves kept"]


def test_ready_from_a_real_install_with_clashing_mods_and_a_switch_that_a_late_reply_cannot_undo(start, home):
    # The game answers its version slowly, so that every install_info reply takes a while.
    install = built_install(home, ["version ORVEX Recomp 1.2.0 (test)", "version-sleep 1500",
                                   "print clash\\tdata/a.bin\\tbig_mod_1a2b3\\t" + MARKUP_MOD + "\\n"])
    add_mod(install, "big_mod_1a2b3")
    add_mod(install, MARKUP_MOD)
    add_mod(install, "quiet")
    add_shots(install, 3)
    save_state(home, install=install, mode="files", paths={"base": "/nowhere/base.nsp"}, originalsOffered=True)
    launcher = start()
    ready_drawn(launcher)
    assert text(launcher, "built-line") == "Built and checked · 1.2.0"
    assert text(launcher, "game-version") == "ORVEX Recomp 1.2.0"
    assert [text(launcher, i) for i in ("last-played", "play-time", "shot-count")] == ["Never", "0 min", "3"]
    assert launcher.js("return [document.getElementById('recent-card').hidden, "
                       "document.querySelectorAll('#all-shots .shot').length, "
                       "document.getElementById('shots-line').textContent]") == [False, 3,
                                                                                  "Press F12 in the game for more."]
    assert text(launcher, "clash-title") == "1 group of mods clash"
    clash = launcher.js("""return Array.from(document.querySelectorAll('#clash-groups li')).map((li) =>
        Array.from(li.children).map((c) => c.getAttribute('role') === 'switch' ? c.getAttribute('aria-checked') : c.textContent))""")
    # The game names the mods in its load order, sorted: the last one on wins the file.
    assert clash == [["<img Src=x>", "Not used", "true"], ["Big Mod", "Used", "true"]]
    assert launcher.js("return Array.from(document.querySelectorAll('.ready img')).filter((i) => "
                       "!i.closest('.shot') && !i.matches('.game-icon, .band-img')).length") == 0
    assert [text(launcher, "mods-summary"), launcher.js("return document.getElementById('tab-mods').getAttribute('aria-label')")] == [
        "Some clash", "Mods, some clash"]
    launcher.driver.find_element("css selector", "#tab-mods").click()
    screenshot(launcher, "ready-mods.png")

    # A refresh asked before the switch answers after it: its old list must not come back.
    launcher.js("window.__late = askInfo().then(renderModsDlc, () => 'dropped');")
    launcher.driver.find_element("css selector", "#mod-list [data-mod='big_mod_1a2b3']").click()
    launcher.until("return !modBusy && inst.disabledMods.length === 1", "the switch to settle")
    assert launcher.driver.execute_async_script("window.__late.then(arguments[0])") == "dropped"
    assert launcher.js("return inst.disabledMods") == ["big_mod_1a2b3"]
    assert launcher.js("return [document.getElementById('clash-box').hidden, "
                       "document.getElementById('mods-fixed').textContent, document.getElementById('mods-fixed').hidden]") == [
        True, "All your mods work together.", False]
    assert text(launcher, "mods-summary") == "2 of 3 active"
    assert launcher.js("return document.activeElement.dataset.mod") == "big_mod_1a2b3"
    with open(os.path.join(home, "data", "ORVEXRecomp", "launcher.json")) as f:
        assert json.load(f)["disabledMods"] == ["big_mod_1a2b3"]

    # Play starts the game with the player's choices; the window hides and comes back, and Ready is drawn again.
    infos = len(launcher.calls("install_info"))
    click(launcher, "play")
    play = wait_until(lambda: launcher.calls("play"), "the game to start")[0]["args"]
    assert play == {"install": install, "mods": True, "showLog": False, "onPlay": "hide", "controlsHint": True,
                    "cheats": True, "theme": "recomp", "disabledMods": ["big_mod_1a2b3"]}
    wait_until(launcher.window.mapped, "the window to come back")
    wait_until(lambda: len(launcher.calls("install_info")) > infos, "Ready to be drawn again")
    launcher.until("return document.getElementById('last-played').textContent === 'Today'", "the new figures")


def test_a_refresh_while_ready_is_drawn_replaces_only_the_mods_and_addons(start, home):
    # The game answers its version slowly, so the screen's own install_info is still
    # on its way when Refresh is pressed.
    install = built_install(home, ["version ORVEX Recomp 1.2.0 (test)", "version-sleep 3000"])
    add_mod(install, "quiet")
    add_shots(install, 2)
    save_state(home, install=install)
    launcher = start()
    launcher.until("return currentScreen() === 'ready'", "the Ready screen")
    wait_until(lambda: launcher.calls("install_info"), "the screen's install_info")
    launcher.js("document.getElementById('mods-refresh').click()")
    launcher.started()
    launcher.until("return !document.getElementById('mods-refresh').disabled && modsInfo !== null", "the refresh")
    assert [text(launcher, i) for i in ("last-played", "play-time", "shot-count", "built-line", "free-row-name")] == [
        "Never", "0 min", "2", "Built and checked · 1.2.0", "Space used"]
    assert launcher.js("return [document.getElementById('recent-shots').children.length, "
                       "document.getElementById('originals-offer').hidden, "
                       "document.querySelectorAll('#mod-list .mod-row').length]") == [2, False, 1]
    assert len(launcher.calls("install_info")) == 2
    wait_until(lambda: launcher.calls("check_updates") and launcher.calls("game_news"), "the offers and the news")


PIXEL_PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                          "0000000d49444154789c6360f8cfc0f01f0005000201a3a1b5e50000000049454e44ae426082")


def test_the_band_takes_the_blurred_icon_before_install_info_answers(start, home):
    # The game answers its version slowly: the screen shows well before its install_info answers.
    install = built_install(home, ["version ORVEX Recomp 1.2.0", "version-sleep 4000"])
    icon = os.path.join(install, "work", "icon", "icon.png")
    os.makedirs(os.path.dirname(icon))
    with open(icon, "wb") as f:
        f.write(PIXEL_PNG)
    save_state(home, install=install, icon=icon, originalsOffered=True)
    launcher = start()
    launcher.until("return currentScreen() === 'ready'", "the Ready screen")
    assert launcher.js("""const band = document.getElementById('band-img');
        return [band.getAttribute('src') === assetUrl(arguments[0]), band.classList.contains('blurred')]""",
                       icon) == [True, True]


def test_play_sends_the_disabled_mods_only_when_the_state_has_a_list(start, home):
    install = built_install(home, ["version ORVEX Recomp 1.2.0", "exit 0"])
    save_state(home, install=install, originalsOffered=True)
    launcher = start()
    ready_drawn(launcher)
    launcher.js("delete inst.disabledMods")
    click(launcher, "play")
    play = wait_until(lambda: launcher.calls("play"), "the game to start")[0]["args"]
    assert "disabledMods" not in play
    wait_until(launcher.window.mapped, "the window to come back")


def play_state(launcher):
    return launcher.js("return [document.getElementById('play').disabled, document.getElementById('last-played').textContent]")


@pytest.mark.parametrize("on_play", ["keep", "minimise", "hide"])
def test_play_is_unavailable_from_the_press_until_the_game_has_ended(start, home, on_play):
    release = os.path.join(home, "release-the-game")
    install = built_install(home, ["version ORVEX Recomp 1.2.0", "wait-for " + release, "exit 0"])
    save_state(home, install=install, originalsOffered=True, onPlay=on_play)
    launcher = start()
    ready_drawn(launcher)
    assert play_state(launcher) == [False, "Never"]
    try:
        click(launcher, "play")
        assert play_state(launcher)[0] is True  # at once, before the game has even started
        launcher.until("return document.getElementById('last-played').textContent === 'Today'", "the game to start")
        # A second press, or the page's own start, while the game runs starts nothing.
        launcher.js("document.getElementById('play').click(); playGame();")
        assert play_state(launcher) == [True, "Today"]
        assert len(launcher.calls("play")) == 1
    finally:
        open(release, "w").close()
    launcher.until("return !document.getElementById('play').disabled", "Play to come back with the game's end")
    assert len(launcher.calls("play")) == 1


def test_play_refused_because_the_game_already_runs_says_so_and_comes_back(start, home):
    release = os.path.join(home, "release-the-game")
    install = built_install(home, ["version ORVEX Recomp 1.2.0", "wait-for " + release, "exit 0"])
    save_state(home, install=install, originalsOffered=True, onPlay="keep")
    launcher = start()
    ready_drawn(launcher)
    # The game started without the launcher (a shortcut of its own, say): nothing watches it.
    build = os.path.join(install, "work", "build")
    game = subprocess.Popen([os.path.join(build, "orvex")], cwd=build)
    try:
        wait_until(lambda: os.path.exists(os.path.join(build, "orvex.started")), "the game to run")
        click(launcher, "play")
        launcher.until("return document.getElementById('soon').open", "the refusal")
        assert [text(launcher, "soon-title"), text(launcher, "soon-text")] == [
            "Something went wrong", "The game is already running."]
        assert play_state(launcher) == [False, "Never"]
    finally:
        open(release, "w").close()
        game.wait(timeout=60)


# The processes of a build hold its folder's lock, also when their launcher has gone
# and a new one shows the Ready screen; another launcher window holds the records'
# lock while it moves the saves or uninstalls. This test's process stands in for them.
@pytest.mark.parametrize("lock, refusal", [
    (lambda home, install: os.path.join(install, "work", "build.lock"),
     "A build is running. Play when it has finished."),
    (lambda home, install: os.path.join(home, "data", "ORVEXRecomp", "records.lock"),
     "Another launcher window is moving the saves or uninstalling the game. Play when it has finished."),
], ids=["build", "records"])
def test_play_refused_while_a_lock_is_held_says_so_and_comes_back(start, home, lock, refusal):
    install = built_install(home, ["version ORVEX Recomp 1.2.0", "exit 0"])
    save_state(home, install=install, originalsOffered=True, onPlay="keep")
    launcher = start()
    ready_drawn(launcher)
    started = os.path.join(install, "work", "build", "orvex.started")
    before = open(started).read() if os.path.exists(started) else None  # the Ready screen's own questions
    with open(lock(home, install), "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        click(launcher, "play")
        launcher.until("return document.getElementById('soon').open", "the refusal")
        assert [text(launcher, "soon-title"), text(launcher, "soon-text")] == ["Something went wrong", refusal]
        assert play_state(launcher) == [False, "Never"]
        assert (open(started).read() if os.path.exists(started) else None) == before
        click(launcher, "soon-ok")
    launcher.until("return !document.getElementById('soon').open", "the refusal to close")
    click(launcher, "play")
    launcher.until("return document.getElementById('last-played').textContent === 'Today'", "the game to start")


def test_an_addon_needing_keys_blocks_play_until_the_keys_are_given(start, home):
    install = built_install(home, ["version ORVEX Recomp 1.2.0"])
    save_state(home, install=install, originalsOffered=True)
    keys = os.path.join(home, "prod.keys")
    # The add-on that needs keys is recognised only with real console keys, which no test has.
    needs = {"version": "ORVEX Recomp 1.2.0", "dlc": 1, "dlcList": [
        {"index": 100, "id": "0100A5E00B31D064", "file": "upgrade.nsp", "needsKeys": True, "reason": None},
        {"index": None, "id": None, "file": "<b>odd</b>.nsp", "needsKeys": False, "reason": "Not an add-on of this game"}],
        "mods": [], "disabledMods": [], "modOverlaps": [], "icon": None, "shots": [], "shotCount": 0,
        "reclaimable": 0, "used": 1024, "lastPlayed": None, "playSecs": 0}
    given = dict(needs, dlcList=[dict(needs["dlcList"][0], needsKeys=False), needs["dlcList"][1]])
    replies = scripted(home, {"cmd": "install_info", "ok": needs}, {"cmd": "set_dlc_keys", "ok": given})
    launcher = start({"ORVEX_TEST_REPLIES": replies, "ORVEX_TEST_DIALOG_ANSWERS": chooser_answers(home, keys)})
    ready_drawn(launcher)
    assert launcher.js("return document.getElementById('keys-box').hidden") is False
    assert text(launcher, "dlc-summary") == "Needs prod.keys"
    assert launcher.js("return Array.from(document.querySelectorAll('#dlc-list li')).map((li) => li.textContent)") == [
        "Orvexia Quorlin Upgrade0100A5E00B31D064Needs prod.keys to unpack",
        "<b>odd</b>.nspNot recognisedNot an add-on of this game"]
    assert text(launcher, "free-row-name") == "Space used"
    click(launcher, "play")
    assert text(launcher, "soon-title") == "Orvexia Quorlin Upgrade needs prod.keys"
    assert launcher.js("return document.getElementById('tab-dlc').getAttribute('aria-selected')") == "true"
    assert not launcher.calls("play")
    click(launcher, "soon-ok")
    click(launcher, "keys-browse")
    launcher.until("return document.getElementById('keys-box').hidden", "the keys box to go")
    assert launcher.calls("set_dlc_keys")[0]["args"] == {"install": install, "path": keys}
    assert launcher.calls("dialog")[0]["args"] == {"title": "prod.keys", "directory": False, "multiple": False,
                                                   "filters": [{"name": "prod.keys", "extensions": ["keys"]}]}
    assert text(launcher, "dlc-summary") == "1 checked · 1 not recognised"


def test_originals_offer_lists_the_files_and_an_empty_list_opens_nothing(start, home):
    install = built_install(home, ["version ORVEX Recomp 1.2.0"])
    base = os.path.join(home, "dump", "base.nsp")
    os.makedirs(os.path.dirname(base))
    with open(base, "wb") as f:
        f.write(b"x" * 2048)
    save_state(home, install=install, mode="files", paths={"base": base})
    launcher = start()
    ready_drawn(launcher)
    assert launcher.js("return document.getElementById('originals-offer').hidden") is False
    click(launcher, "offer-delete")
    launcher.until("return document.getElementById('originals-dlg').open", "the originals popup")
    assert text(launcher, "originals-text").count(base) == 1
    assert text(launcher, "originals-yes") == "Delete " + launcher.js("return gb(2048)")
    click(launcher, "originals-yes")
    launcher.until("return document.getElementById('originals-offer').hidden", "the offer to be made")
    assert not os.path.exists(base)
    with open(os.path.join(home, "data", "ORVEXRecomp", "launcher.json")) as f:
        assert json.load(f)["originalsOffered"] is True
    # With nothing left to delete, Delete opens no popup.
    launcher.js("inst.paths = {}; document.getElementById('originals-offer').hidden = false;")
    launcher.driver.execute_async_script("deleteOriginals().then(arguments[0])")
    assert launcher.js("return document.getElementById('originals-dlg').open") is False


def test_a_crash_opens_its_popup_and_report_it_hands_the_crash_on(launcher):
    launcher.dismiss_welcome()
    launcher.js("window.__reported = null; window.openReportForm = (c) => { window.__reported = c; };")
    launcher.call("test_emit", {"event": "game-crashed", "payload": json.dumps({"code": 3, "log": "/x/<b>.log"})})
    launcher.until("return document.getElementById('crash-dlg').open", "the crash popup")
    assert launcher.js("return document.activeElement.id") == "crash-report"
    click(launcher, "crash-report")
    assert launcher.js("return window.__reported") == {"code": 3, "log": "/x/<b>.log"}


def test_many_screenshots_and_freeing_space(start, home):
    install = built_install(home, ["version ORVEX Recomp 1.0.0"])
    add_shots(install, 60)
    deps = os.path.join(install, "work", "deps")
    os.makedirs(deps)
    with open(os.path.join(deps, "toolchain.bin"), "wb") as f:
        f.truncate(2 * 1024 ** 3)  # sparse: counted by its length
    save_state(home, install=install, originalsOffered=True)
    launcher = start()
    ready_drawn(launcher)
    assert text(launcher, "shots-line") == "The newest 48 of 60. Press F12 in the game for more."
    assert launcher.js("return [document.querySelectorAll('#all-shots .shot').length, "
                       "document.querySelectorAll('#recent-shots .shot').length]") == [48, 8]
    assert text(launcher, "see-all") == "See all 60"
    assert [text(launcher, "free-row-name"), text(launcher, "free-row-size")] == ["Free up space", "2.0 GB"]
    click(launcher, "free-row")
    assert [text(launcher, "free-title"), text(launcher, "free-yes")] == ["Free up 2.0 GB?", "Free up 2.0 GB"]
    click(launcher, "free-yes")
    launcher.until("return document.getElementById('free-row-name').textContent === 'Space used'", "the space freed")
    assert not os.path.exists(deps)
    assert launcher.js("return document.getElementById('free-row').disabled") is True
    assert launcher.calls("free_space") == [{"cmd": "free_space", "args": {"install": install}}]


@pytest.mark.parametrize("answer", ["slashfix-yes", "not-now"])
def test_a_folder_named_with_a_backslash_is_moved_when_the_player_says_so(start, home, answer):
    install = os.path.join(home, "C:\\Games\\ORVEX Recomp")
    stand_in_game(os.path.join(install, "work", "build"), ["version ORVEX Recomp 1.0.0"])
    meant = os.path.join(home, "C:", "Games", "ORVEX Recomp")
    save_state(home, install=install, originalsOffered=True)
    launcher = start()
    launcher.until("return document.getElementById('slashfix-dlg').open", "the slash-fix question")
    assert text(launcher, "slashfix-text") == (
        "Your game folder's name has a \\ in it, which breaks the build on Linux. Move it to %s? Nothing is deleted."
        % meant)
    if answer == "slashfix-yes":
        click(launcher, answer)
    else:
        launcher.driver.find_element("css selector", "#slashfix-dlg [data-close]").click()
    launcher.until("return currentScreen() === 'ready' && modsInfo !== null", "the Ready screen")
    moved = answer == "slashfix-yes"
    assert launcher.js("return inst.install") == (meant if moved else install)
    assert os.path.isdir(meant) is moved and os.path.isdir(install) is not moved
    assert len(launcher.calls("move_install_folder")) == (1 if moved else 0)


def test_news_of_the_game_code_the_next_build_uses(start, home):
    # A copied launcher has its own resource folder: game code 1.6.0 with its notes.
    binary = copied_launcher(home, {
        "builder/src/release.toml": 'version = "1.6.0"\nprotocol = 2\n',
        "builder/src/notes.md": "# 1.6.0\n- **<b>Faster</b>** builds.\n- Saves kept\n"})
    install = built_install(home, ["version ORVEX Recomp 1.6.0"])
    save_state(home, install=install)
    launcher = start(binary=binary)
    ready_drawn(launcher)
    launcher.until("return document.getElementById('news-title').textContent === \"What's new in 1.6.0\"",
                   "the game code's news")
    assert launcher.js("return Array.from(document.querySelectorAll('#news-lines li')).map((li) => li.textContent)") \
        == ["<b>Faster</b>", "Saves kept"]
    assert launcher.calls("game_news")[0]["args"] == {"install": install}
