"""The scripted-reply check: a reply is taken only in a shape its command really
sends, as the native serialisers wrote them into reply_shapes.json."""
import pytest

from page_tools import scripted

NO_OFFERS = {"game": None, "launcher": None, "rebuild": None, "rebuild_notes": "", "offline": False}
LAUNCHER = {"version": "1.7.0", "page": "https://example.invalid/p", "notes": "", "url": "", "sha256": "", "size": 0,
            "portable": False}


@pytest.mark.parametrize("line", [
    {"cmd": "check_updates", "ok": NO_OFFERS},
    {"cmd": "check_updates", "ok": dict(NO_OFFERS, rebuild="1.3.0", launcher=LAUNCHER)},
    {"cmd": "check_game", "ok": []},
    {"cmd": "check_game", "ok": [{"label": "Version", "state": "ok", "detail": "fine"}]},
    {"cmd": "disk_space", "ok": None},
    {"cmd": "game_news", "ok": ["1.6.0", "- a"]},
    {"cmd": "locate_installed_game", "err": "No folder chosen"},
])
def test_replies_the_commands_send_are_taken(home, line):
    scripted(home, line)


@pytest.mark.parametrize("line", [
    {"cmd": "check_updates", "ok": dict(NO_OFFERS, rebuild={"version": "1.3.0"})},  # rebuild is a text
    {"cmd": "check_updates", "ok": {"launcher": LAUNCHER}},  # keys left out
    {"cmd": "check_updates", "ok": dict(NO_OFFERS, extra=1)},
    {"cmd": "check_updates", "ok": dict(NO_OFFERS, launcher=dict(LAUNCHER, size="0"))},
    {"cmd": "check_game", "ok": [{"label": "Version", "state": "ok"}]},
    {"cmd": "uninstall_info", "ok": {"game": 1, "saves": 2, "screenshots": 3, "mods": 4, "launcher": True}},
    {"cmd": "free_space", "ok": True},
    {"cmd": "no_such_command", "ok": None},
    {"cmd": "play", "err": {"message": "not one sentence"}},
])
def test_replies_no_command_sends_are_refused(home, line):
    with pytest.raises(AssertionError):
        scripted(home, line)
