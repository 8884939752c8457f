"""The page's looks: the packed assets, the fonts, the Home slideshow, and the
themes (the ten shipped ones as data, and the list, dropdown and choice)."""
import os
import re
import shutil

import pytest

from conftest import BINARY, ROOT, artifact_path, save_state
from css_colours import contrast, over, parse
from page_tools import chooser_answers, click, screenshot, scripted, stand_in_game
from png_pixels import Picture
from test_page_sizes import emit, run

UI = os.path.join(ROOT, "ui")
THEME_IDS = ["brellow", "fizzwen", "grumbit", "nostrel", "ollandra", "pimbly", "quintra", "sorvane", "tarrock",
             "velisse"]
ASSETS = sorted(["/index.html", "/app.js", "/themes.js", "/style.css"] +
                ["/themes/%s.css" % t for t in THEME_IDS] +
                ["/hero/1-orvexia-world.jpg", "/hero/2-schoolyard.jpg", "/hero/3-dusk.jpg"] +
                ["/fonts/%s.ttf" % f for f in ("MPLUSRounded1c-Medium", "MPLUSRounded1c-Bold",
                                                "MPLUSRounded1c-ExtraBold", "ZenKakuGothicNew-Regular",
                                                "ZenKakuGothicNew-Medium", "ZenKakuGothicNew-Bold")] +
                ["/fonts/OFL-MPLUSRounded1c.txt", "/fonts/OFL-ZenKakuGothicNew.txt"])


def paint(launcher):
    launcher.driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")


# ---- Assets -------------------------------------------------------------------

def test_the_page_folder_holds_exactly_the_25_assets():
    found = sorted("/" + os.path.relpath(os.path.join(folder, name), UI)
                   for folder, _, names in os.walk(UI) for name in names)
    assert found == ASSETS and len(found) == 25


def test_every_asset_answers_and_nothing_else(launcher):
    statuses = launcher.driver.execute_async_script(
        """const [paths, done] = arguments;
        Promise.all(paths.map((p) => fetch(p).then((r) => r.ok ? r.arrayBuffer().then((b) => b.byteLength) : -r.status,
                                                  () => 'refused')))
          .then(done);""", ASSETS + ["/hero/4-none.jpg", "/themes/recomp.css", "/fonts/"])
    sizes = dict(zip(ASSETS, statuses))
    for path in ASSETS:
        # The shell gives the page's style nonce placeholder a fresh number as it serves it.
        if path != "/index.html":
            assert sizes[path] == os.path.getsize(os.path.join(UI, path[1:])), path
    assert sizes["/index.html"] > 0
    assert all(s != "ok" and (s == "refused" or s < 0) for s in statuses[len(ASSETS):])


def test_the_pictures_are_small_progressive_jpegs():
    for name in ("1-orvexia-world.jpg", "2-schoolyard.jpg", "3-dusk.jpg"):
        with open(os.path.join(UI, "hero", name), "rb") as f:
            data = f.read()
        assert data[:2] == b"\xff\xd8" and len(data) <= 150 * 1024, name
        sof = data.find(b"\xff\xc2")  # progressive frame header
        assert sof > 0, name
        height, width = int.from_bytes(data[sof + 5:sof + 7], "big"), int.from_bytes(data[sof + 7:sof + 9], "big")
        assert (width, height) == (1600, 675), name


def test_the_six_faces_load(launcher):
    launcher.dismiss_welcome()
    loaded = launcher.driver.execute_async_script(
        """const done = arguments[0];
        const faces = ['500 16px "M PLUS Rounded 1c"', '700 16px "M PLUS Rounded 1c"', '800 16px "M PLUS Rounded 1c"',
                       '400 16px "Zen Kaku Gothic New"', '500 16px "Zen Kaku Gothic New"', '700 16px "Zen Kaku Gothic New"'];
        Promise.all(faces.map((f) => document.fonts.load(f)))
          .then(() => done(faces.map((f) => document.fonts.check(f))), (e) => done(String(e)));""")
    assert loaded == [True] * 6


# ---- Home ---------------------------------------------------------------------

def caption(launcher):
    return launcher.js("return [slides.at, document.getElementById('art-caption').textContent,"
                       " Array.from(document.querySelectorAll('#art-dots .art-dot'))"
                       ".map((d) => d.getAttribute('aria-pressed'))]")


def test_home_slideshow_advances_and_the_dots_pick(launcher):
    launcher.dismiss_welcome()
    assert caption(launcher) == [0, "Up to 4K, with TAA or SMAA", ["true", "false", "false"]]
    # The timer really runs: the next picture comes within its six seconds.
    launcher.until("return slides.at === 1", "the slideshow to advance")
    assert caption(launcher)[1] == "Ultrawide: 21:9 and 32:9"
    launcher.js("slideTick(); slideTick();")
    assert caption(launcher)[0] == 0  # wraps around
    launcher.driver.find_elements("css selector", "#art-dots .art-dot")[2].click()
    assert caption(launcher) == [2, "DLSS, FSR and frame generation", ["false", "false", "true"]]
    paint(launcher)
    launcher.driver.get_screenshot_as_file(artifact_path("home.png"))


def test_home_slideshow_pauses_under_the_pointer_and_when_hidden(launcher):
    launcher.dismiss_welcome()
    window = launcher.window
    x, y, _, _ = window.geometry()
    art = launcher.driver.find_element("id", "art").rect
    launcher.display.x(["xdotool", "mousemove", "--sync", str(x + int(art["x"] + art["width"] / 3)),
                        str(y + int(art["y"] + art["height"] / 3))])
    launcher.until("return slides.hovered", "the pointer over the pictures")
    at = launcher.js("return slides.at")
    launcher.js("slideTick()")
    assert launcher.js("return slides.at") == at
    launcher.display.x(["xdotool", "mousemove", "--sync", str(x + 5), str(y + 5)])
    launcher.until("return !slides.hovered", "the pointer to leave")
    launcher.js("show('files'); slideTick();")
    assert launcher.js("return [slides.at, slides.timer]") == [at, None]
    launcher.js("show('home'); slideTick();")
    assert launcher.js("return slides.at") == (at + 1) % 3


def ask_for_reduced_motion(home):
    """The desktop's setting that the webview reads as prefers-reduced-motion."""
    folder = os.path.join(home, ".config", "gtk-3.0")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-enable-animations=0\n")


def test_home_slideshow_stays_still_with_reduced_motion(start, home):
    ask_for_reduced_motion(home)
    launcher = start()
    launcher.dismiss_welcome()
    assert launcher.js("return reducedMotion.matches")
    launcher.js("slideTick()")
    assert launcher.js("return slides.at") == 0


def test_the_pictures_keep_the_panels_rounded_corners(start, home):
    # What is drawn, not the style: the panel's corner looks the same with a
    # picture shown and with none, while inside the panel the picture shows.
    ask_for_reduced_motion(home)
    launcher = start()
    launcher.dismiss_welcome()
    launcher.until("const p = slides.pictures[0]; return p.complete && p.naturalWidth > 0 &&"
                   " getComputedStyle(p).opacity === '1'", "the first picture shown")
    art = launcher.driver.find_element("id", "art").rect
    corner = (int(art["x"]) + 1, int(art["y"]) + 1)
    inside = (int(art["x"]) + 60, int(art["y"]) + 60)

    def drawn():
        paint(launcher)
        picture = Picture(launcher.driver.get_screenshot_as_png())
        return picture.rgb(*corner), picture.rgb(*inside)

    with_picture = drawn()
    launcher.js("slides.pictures.forEach((p) => { p.style.visibility = 'hidden'; })")
    without = drawn()
    assert with_picture[1] != without[1]
    assert with_picture[0] == without[0]


def test_without_pictures_the_art_panel_shows_its_pattern(launcher):
    launcher.dismiss_welcome()
    launcher.js("slides.pictures.forEach((p) => { p.src = 'hero/missing.jpg'; })")
    launcher.until("return document.getElementById('art').classList.contains('no-pictures')", "the pattern")


# ---- The shipped themes as data ------------------------------------------------

ALWAYS = ["--lilac-0", "--lilac-1", "--lilac-2", "--lilac-3", "--violet", "--violet-deep", "--violet-soft", "--ink",
          "--ink-2", "--gold", "--gold-deep", "--gold-hi", "--gold-press", "--cream", "--white", "--ok", "--ok-bg",
          "--danger", "--danger-hi", "--danger-press", "--select", "--bar", "--bar-btn", "--bar-btn-hover",
          "--bar-hover", "--bar-ink", "--dot", "--track", "--ink-soft", "--ink-art", "--ink-welcome",
          "--shadow-text", "--play-ink"]
NEVER = ["--state-ok", "--state-ok-bg", "--state-warn", "--state-warn-bg", "--state-bad", "--state-bad-bg",
         "--warn-icon", "--warn-ink"]
TABLE = {  # name, gold, violet-deep, select, play (None: follows the gold)
    "brellow": ("Brellow", "#f3c4d8", "#4e2876", "#d4608f", "#7a4aa8"),
    "fizzwen": ("Fizzwen", "#f7d56a", "#2f6f9a", "#f2b630", "#8fd0f5"),
    "grumbit": ("Grumbit", "#d9c6a0", "#5b3a2e", "#6fb88a", "#4f8a64"),
    "nostrel": ("Nostrel", "#f9c9da", "#b8336f", "#e0649a", "#d6457f"),
    "ollandra": ("Ollandra", "#d5dce8", "#1c1f26", "#4a5fc1", "#4a5fc1"),
    "pimbly": ("Pimbly", "#f4c542", "#d9462a", "#eaa51a", None),
    "quintra": ("Quintra", "#e8b923", "#e8b923", "#e8b923", "#f9e9a2"),
    "sorvane": ("Sorvane", "#f5cf6a", "#443a62", "#e9a92b", "#4a78b0"),
    "tarrock": ("Tarrock", "#f0d27a", "#5a3d1c", "#2f9aa6", "#2f8f9c"),
    "velisse": ("Velisse", "#e8d9a8", "#2c5f8a", "#4f9a3c", "#4f8f3a"),
}


def theme_tokens(theme_id):
    with open(os.path.join(UI, "themes", theme_id + ".css"), encoding="utf-8") as f:
        text = f.read()
    lines = text.splitlines()
    blocks = re.findall(r"(\S[^{]*)\{([^}]*)\}", re.sub(r"/\*.*?\*/", "", text, flags=re.S))
    return lines, blocks, dict(re.findall(r"(--[a-z0-9-]+)\s*:\s*([^;]+);", text))


def test_the_ten_shipped_themes():
    assert sorted(f[:-4] for f in os.listdir(os.path.join(UI, "themes"))) == THEME_IDS
    counts = {"--select-ink": 0, "--play": 0, "--gold-ink": 0}
    for theme_id, (name, gold, deep, select, play) in TABLE.items():
        lines, blocks, tokens = theme_tokens(theme_id)
        assert lines[0] == "/* name: %s */" % name and lines[1].startswith("/*"), theme_id
        assert [selector.strip() for selector, _ in blocks] == [":root"], theme_id
        assert 35 <= len(tokens) <= 38, theme_id
        assert all(t in tokens for t in ALWAYS), theme_id
        assert not any(t in tokens for t in NEVER), theme_id
        assert (tokens["--gold"], tokens["--violet-deep"], tokens["--select"]) == (gold, deep, select), theme_id
        assert tokens.get("--play") == play, theme_id
        if play:
            assert "--play-hi" in tokens and "--play-press" in tokens, theme_id
        for token in counts:
            counts[token] += token in tokens
    assert counts == {"--select-ink": 9, "--play": 9, "--gold-ink": 2}
    assert "--select-ink" not in theme_tokens("ollandra")[2]
    assert set(t for t in TABLE if "--gold-ink" in theme_tokens(t)[2]) == {"pimbly", "quintra"}


# ---- Themes in the page --------------------------------------------------------

def launcher_with_themes(home, files):
    """A copied launcher with its own resource folder, whose themes folder holds
    `files` (file name: text); the binary and the folder."""
    binary = os.path.join(home, "bin", "orvex-recomp-launcher")
    os.makedirs(os.path.dirname(binary))
    shutil.copy2(BINARY, binary)
    themes = os.path.join(home, "lib", "ORVEX Recomp", "themes")
    os.makedirs(themes)
    for name, text in files.items():
        with open(os.path.join(themes, name), "w") as f:
            f.write(text)
    return binary, themes


@pytest.fixture
def own_themes(home):
    return launcher_with_themes(home, {
        "zeta.css": "/* name: Zeta */\n:root { --gold: #112233; --violet-deep: #445566; }\n",
        "alpha.css": "/* name: alpha */\n:root { --violet-deep: #010203; }\n",  # no --gold: a grey swatch
        "markup.css": "/* name: <img src=x><b>Bold</b> */\n:root { --gold: red; --violet-deep: blue; }\n",
        "bad.css": "/* name: Bad */\n:root { --gold: url(x); --violet-deep: #0a0b0c; }\n",
    })


def open_theme_list(launcher):
    # Only once the start's own theme has been applied: it would land over a choice made before.
    launcher.driver.execute_async_script("themesReady.then(arguments[0])")
    launcher.js("showSettings()")
    launcher.driver.find_element("id", "theme-btn").click()
    launcher.until("return !document.getElementById('theme-list').hidden", "the list")


def theme_state(launcher):
    return launcher.js("return [THEMES.map((t) => t.id), themeAt, document.getElementById('theme-name').textContent,"
                       " document.getElementById('theme-css').textContent]")


def test_list_order_and_swatches(start, own_themes):
    binary, _ = own_themes
    launcher = start(binary=binary)
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("themesReady.then(arguments[0])")
    assert launcher.js("return THEMES.map((t) => [t.id, t.name, t.dots])") == [
        ["recomp", "ORVEX Recomp", ["oklch(80% 0.12 85)", "oklch(27% 0.09 295)"]],
        ["markup", "<img src=x><b>Bold</b>", ["red", "blue"]],
        ["alpha", "alpha", ["#999", "#010203"]],
        ["bad", "Bad", ["url(x)", "#0a0b0c"]],
        ["zeta", "Zeta", ["#112233", "#445566"]],
    ]
    open_theme_list(launcher)
    options = launcher.js(
        """return Array.from(document.querySelectorAll('#theme-list [role=option]')).map((o) =>
            [o.textContent, o.getAttribute('aria-selected'), o.querySelectorAll('img, b').length,
             Array.from(o.querySelectorAll('.swatch i')).map((i) => getComputedStyle(i).backgroundColor)])""")
    assert [o[0] for o in options] == ["ORVEX Recomp", "<img src=x><b>Bold</b>", "alpha", "Bad", "Zeta"]
    assert [o[1] for o in options] == ["true", "false", "false", "false", "false"]
    assert all(o[2] == 0 for o in options)
    assert options[2][3][0] == options[3][3][0] == "rgb(153, 153, 153)"  # missing and not a colour: grey
    assert options[4][3] == ["rgb(17, 34, 51)", "rgb(68, 85, 102)"]


def test_choosing_applies_and_survives_a_restart(start, own_themes):
    binary, themes = own_themes
    first = start(binary=binary)
    first.dismiss_welcome()
    open_theme_list(first)
    first.driver.find_element("id", "theme-opt-4").click()
    first.until("return THEMES[themeAt].id === 'zeta'", "the theme to apply")
    assert first.js("return [document.getElementById('theme-list').hidden, document.activeElement.id]") == [
        True, "theme-btn"]
    assert first.js("return getComputedStyle(document.documentElement).getPropertyValue('--gold').trim()") == "#112233"
    assert first.js("return localStorage.getItem('orvex-launcher-theme')") == "zeta"
    first.close()
    second = start(binary=binary)
    second.driver.execute_async_script("themesReady.then(arguments[0])")
    state = theme_state(second)
    assert state[1:3] == [4, "Zeta"] and "--gold: #112233" in state[3]
    second.close()
    # Its file deleted: the built-in look at the next start.
    os.remove(os.path.join(themes, "zeta.css"))
    third = start(binary=binary)
    third.driver.execute_async_script("themesReady.then(arguments[0])")
    assert theme_state(third)[1:] == [0, "ORVEX Recomp", ""]


def test_opening_after_the_shown_file_was_deleted_marks_the_built_in_look(start, own_themes):
    binary, themes = own_themes
    launcher = start(binary=binary)
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("themesReady.then(() => applyTheme(4)).then(arguments[0])")
    os.remove(os.path.join(themes, "zeta.css"))
    open_theme_list(launcher)
    assert launcher.js("return [themeAt, document.querySelector('#theme-list [aria-selected=true]').textContent,"
                       " document.getElementById('theme-css').textContent.includes('#112233')]") == [
        0, "ORVEX Recomp", True]


def test_apply_wraps_and_an_unreadable_theme_shows_the_built_in_look(start, own_themes):
    binary, themes = own_themes
    launcher = start(binary=binary)
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("themesReady.then(() => applyTheme(THEMES.length)).then(arguments[0])")
    assert theme_state(launcher)[1:] == [0, "ORVEX Recomp", ""]
    launcher.driver.execute_async_script("applyTheme(-1).then(arguments[0])")
    assert theme_state(launcher)[1] == 4
    os.remove(os.path.join(themes, "alpha.css"))
    launcher.driver.execute_async_script("applyTheme(2).then(arguments[0])")
    assert theme_state(launcher)[1:] == [2, "alpha", ""]


def test_keyboard_use_of_the_list(start, own_themes):
    binary, _ = own_themes
    launcher = start(binary=binary)
    launcher.dismiss_welcome()
    launcher.js("showSettings()")
    button = launcher.driver.find_element("id", "theme-btn")
    button.send_keys("\ue007")  # Enter opens
    launcher.until("return document.activeElement.id === 'theme-opt-0'", "the focus on the chosen option")
    active = launcher.driver.switch_to.active_element
    active.send_keys("\ue015")  # down
    launcher.driver.switch_to.active_element.send_keys("\ue015")
    assert launcher.js("return document.activeElement.id") == "theme-opt-2"
    launcher.driver.switch_to.active_element.send_keys("\ue010")  # End
    assert launcher.js("return document.activeElement.id") == "theme-opt-4"
    launcher.driver.switch_to.active_element.send_keys("\ue00c")  # Escape closes, nothing applied
    assert launcher.js("return [document.getElementById('theme-list').hidden, document.activeElement.id, themeAt]") \
        == [True, "theme-btn", 0]
    button.send_keys("\ue007")
    launcher.until("return document.activeElement.id === 'theme-opt-0'", "the list again")
    launcher.driver.switch_to.active_element.send_keys("\ue015")
    launcher.driver.switch_to.active_element.send_keys("\ue00d")  # Space chooses
    launcher.until("return themeAt === 1", "the theme to apply")
    assert launcher.js("return document.getElementById('theme-list').hidden")


def test_a_press_outside_closes_the_list(start, own_themes):
    binary, _ = own_themes
    launcher = start(binary=binary)
    launcher.dismiss_welcome()
    open_theme_list(launcher)
    launcher.driver.find_element("css selector", "[data-screen=settings] h1").click()
    assert launcher.js("return [document.getElementById('theme-list').hidden, themeAt]") == [True, 0]


def test_the_game_reports_its_theme(launcher):
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("themesReady.then(arguments[0])")
    assert launcher.call("test_emit", {"event": "game-theme", "payload": '"sorvane"'}) == ["ok", None]
    launcher.until("return THEMES[themeAt].id === 'sorvane'", "the game's theme")
    assert launcher.js("return document.getElementById('theme-css').textContent").startswith("/* name: Sorvane */")
    # An id that is not in the list changes nothing.
    assert launcher.call("test_emit", {"event": "game-theme", "payload": '"nope"'}) == ["ok", None]
    launcher.driver.execute_async_script("refreshThemes().then(arguments[0])")
    assert launcher.js("return THEMES[themeAt].id") == "sorvane"
    launcher.js("showSettings()")
    paint(launcher)
    launcher.driver.get_screenshot_as_file(artifact_path("theme-sorvane-settings.png"))
    launcher.js("show('home')")
    paint(launcher)
    launcher.driver.get_screenshot_as_file(artifact_path("theme-sorvane-home.png"))


# ---- Colours, buttons and motion as the tokens say ------------------------------

def token_colour(launcher, token):
    """The colour a token gives, as the page computes it."""
    return launcher.js("""const probe = document.createElement('i');
        probe.style.color = 'var(' + arguments[0] + ')';
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;""", token)


# (markup of a probe, or the id of a page element with classes to add; the property; the token)
TOKEN_USES = [
    ('<button class="mode-card" aria-checked="true">', "borderTopColor", "--select"),
    ('<div class="saves-radios"><button class="radio" aria-checked="true">', "borderTopColor", "--select"),
    ('<button class="set-radio" aria-checked="true"><span class="set-radio-dot">', "borderTopColor", "--select"),
    ('<button class="switch" aria-checked="true">', "backgroundColor", "--select"),
    ('<button class="switch" aria-checked="false">', "backgroundColor", "--lilac-3"),
    ('<span class="tag small used">', "backgroundColor", "--select"),
    ('<span class="tag small used">', "color", "--select-ink"),
    ('<span class="tag small clash">', "color", "--warn-icon"),
    ('<li class="check-row" data-state="warn"><span class="mark">', "color", "--state-warn"),
    ('<div class="card clash-box">', "backgroundColor", "--cream"),
    ('<div class="card clash-box">', "borderTopColor", "--warn-icon"),
    ('<p class="fixed-line">', "color", "--ok"),
    ('<p class="fixed-line">', "backgroundColor", "--ok-bg"),
    ('<div class="card offer">', "backgroundColor", "--cream"),
    ('<aside class="card options-side">', "backgroundColor", "--cream"),
    ('<aside class="card options-side">', "borderTopColor", "--line-gold-strong"),
    ('<button class="tick" aria-checked="true"><span class="tick-box">', "::after backgroundColor", "--white"),
    ('<svg class="done-mark"><circle>', "fill", "--ok-bg"),
    ("#options-space.short", "color", "--bad-text"),
    ("#play", "backgroundColor", "--play"),
    ("#play", "color", "--play-ink"),
    ("#soon-title", "color", "--bar-ink"),
    ("#update-title", "color", "--bar-ink"),
]


def test_colours_come_from_the_tokens_the_table_names(launcher):
    launcher.dismiss_welcome()
    # Quintra sets --select, --play and a dark --bar-ink apart from the tokens they used to borrow.
    launcher.driver.execute_async_script(
        "themesReady.then(() => applyTheme(THEMES.findIndex((t) => t.id === 'quintra'))).then(arguments[0])")
    found = []
    for probe, prop, token in TOKEN_USES:
        colour = launcher.js("""const [probe, prop] = arguments;
            let e;
            if (probe.startsWith('#')) {
              const [id, ...classes] = probe.slice(1).split('.');
              e = document.getElementById(id);
              e.classList.add(...classes);
            } else {
              const holder = document.createElement('div');
              holder.className = 'probe';
              holder.innerHTML = probe;
              document.body.append(holder);
              e = holder;
              while (e.firstElementChild) e = e.firstElementChild;
            }
            const [pseudo, name] = prop.includes(' ') ? prop.split(' ') : [null, prop];
            return getComputedStyle(e, pseudo)[name];""", probe, prop)
        found.append((probe, prop, colour))
    launcher.js("document.querySelectorAll('.probe').forEach((p) => p.remove());"
                "document.getElementById('options-space').classList.remove('short')")
    assert found == [(probe, prop, token_colour(launcher, token)) for probe, prop, token in TOKEN_USES]


def test_play_follows_the_gold_unless_a_theme_sets_it(launcher):
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("themesReady.then(arguments[0])")
    assert launcher.js("return getComputedStyle(document.getElementById('play')).backgroundColor") == \
        token_colour(launcher, "--gold")
    launcher.driver.execute_async_script(
        "applyTheme(THEMES.findIndex((t) => t.id === 'brellow')).then(arguments[0])")
    assert launcher.js("return getComputedStyle(document.getElementById('play')).backgroundColor") == \
        "rgb(122, 74, 168)"


def test_red_is_only_for_uninstalling(launcher):
    launcher.dismiss_welcome()
    assert launcher.js("return Array.from(document.querySelectorAll('.btn.danger')).map((b) => b.id)") == [
        "settings-uninstall", "uninstall-yes"]
    danger = token_colour(launcher, "--danger")
    colours = launcher.js("return ['stop-yes', 'originals-yes', 'offer-delete'].map((id) =>"
                          " getComputedStyle(document.getElementById(id)).backgroundColor)")
    assert colours == [token_colour(launcher, "--gold"), token_colour(launcher, "--gold"),
                       token_colour(launcher, "--white")] and danger not in colours


def test_the_support_button_keeps_its_yellow_in_every_theme(launcher):
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script(
        "themesReady.then(() => applyTheme(THEMES.findIndex((t) => t.id === 'nostrel'))).then(arguments[0])")
    assert launcher.js("const s = getComputedStyle(document.getElementById('set-coffee'));"
                       "return [s.backgroundColor, s.borderTopColor, s.color]") == [
        "rgb(255, 221, 0)", "rgb(230, 199, 0)", "rgb(0, 0, 0)"]


def test_a_step_that_is_not_ready_has_no_hover_fill(launcher):
    launcher.dismiss_welcome()
    launcher.js("mode = 'files'; chosen.files = {}; renderFields(); show('files')")
    assert launcher.js("return document.getElementById('files-next').classList.contains('not-ready')")
    x, y, _, _ = launcher.window.geometry()
    button = launcher.driver.find_element("id", "files-next").rect
    launcher.display.x(["xdotool", "mousemove", "--sync", str(x + int(button["x"] + button["width"] / 2)),
                        str(y + int(button["y"] + button["height"] / 2))])
    launcher.until("return document.getElementById('files-next').matches(':hover')", "the pointer over the button")
    look = launcher.js("""const b = getComputedStyle(document.getElementById('files-next'));
        const badge = getComputedStyle(document.querySelector('#files-next .badge'));
        return [b.backgroundColor, b.borderTopStyle, b.borderTopColor, badge.backgroundColor]""")
    assert look == [token_colour(launcher, "--white"), "dashed", token_colour(launcher, "--gold-deep"),
                    token_colour(launcher, "--violet-deep")]


def test_the_built_line_has_its_tick_and_a_clash_its_warning_icon(launcher):
    launcher.dismiss_welcome()
    launcher.js("document.getElementById('mods-summary').classList.add('warn')")
    marks = launcher.js("""return ['built-line', 'mods-summary'].map((id) => {
        const s = getComputedStyle(document.getElementById(id), '::before');
        return [s.content !== 'none', s.width, s.backgroundColor];
      })""")
    assert marks == [[True, "14px", token_colour(launcher, "--state-ok")],
                     [True, "14px", token_colour(launcher, "--warn-icon")]]


# Each popup's text element, filled with a path that has no place to break.
POPUP_TEXTS = [("soon", "soon-text"), ("newfolder-dlg", "newfolder-text"), ("slashfix-dlg", "slashfix-text"),
               ("free", "free-text"), ("originals-dlg", "originals-text"), ("crash-dlg", "crash-text"),
               ("move-dlg", "move-text"), ("uninstall-dlg", "uninstall-text"), ("update-dlg", "update-text"),
               ("report-dlg", "report-zip")]


def test_a_long_path_wraps_inside_every_popup(launcher):
    launcher.dismiss_welcome()
    path = "/home/player/" + "a_very_long_folder_name_without_a_break" * 6 + "/ORVEX Recomp"
    for dialog, text_id in POPUP_TEXTS:
        fit = launcher.js("""const [dialog, textId, path] = arguments;
            const d = document.getElementById(dialog);
            const t = document.getElementById(textId);
            d.querySelectorAll('[data-report-page]').forEach((p) => { p.hidden = p.dataset.reportPage !== '3'; });
            t.textContent = 'Moves to ' + path + '.';
            d.showModal();
            // The text's own extent, which may run past its paragraph.
            const range = document.createRange();
            range.selectNodeContents(t);
            const box = d.getBoundingClientRect(), text = range.getBoundingClientRect();
            const body = t.closest('.pop-body');
            const fits = text.right <= box.right && box.right <= innerWidth && body.scrollWidth <= body.clientWidth;
            d.close();
            return fits;""", dialog, text_id, path)
        assert (dialog, fit) == (dialog, True)


@pytest.mark.parametrize("reduced", [False, True], ids=["motion", "reduced-motion"])
def test_reduced_motion_stops_only_the_slideshow_refresh_turn_and_band_fade(start, home, reduced):
    if reduced:
        ask_for_reduced_motion(home)
    launcher = start()
    launcher.dismiss_welcome()
    assert launcher.js("return reducedMotion.matches") == reduced
    motion = launcher.js("""const probe = (markup) => {
          const holder = document.createElement('div');
          holder.innerHTML = markup;
          document.body.append(holder);
          let e = holder;
          while (e.firstElementChild) e = e.firstElementChild;
          return e;
        };
        const turn = (e, pseudo) => getComputedStyle(e, pseudo).animationName === 'none' ? 'still'
          : getComputedStyle(e, pseudo).animationDuration;
        const slide = (e, pseudo) => getComputedStyle(e, pseudo).transitionDuration;
        return {
          band: turn(probe('<img class="band-img">')),
          refresh: turn(probe('<button class="btn small refresh turning">'), '::before'),
          spinner: turn(probe('<span class="mark spinner">')),
          switch: slide(probe('<button class="switch">'), '::after'),
          buildBar: slide(probe('<div class="bar"><i>')),
          fileBar: slide(probe('<span class="file-bar"><i>')),
        };""")
    moving = {"band": "0.8s", "refresh": "0.45s", "spinner": "1s", "switch": "0.15s", "buildBar": "0.3s",
              "fileBar": "0.25s"}
    if reduced:
        moving.update(band="still", refresh="still")
    assert motion == moving


# ---- The steps bar in every look --------------------------------------------------

# A player's own themes with headers the shipped ones don't try: a mid grey (the hardest
# ground for any text), a white one, and one whose gold is the header's colour.
PLAYER_THEMES = {
    "midgrey.css": "/* name: Mid grey */\n:root { --violet-deep: #767676; }\n",
    "paper.css": "/* name: Paper */\n:root { --violet-deep: #ffffff; }\n",
    "allgreen.css": "/* name: All green */\n:root { --violet-deep: oklch(70% 0.12 150); --gold: oklch(70% 0.12 150); }\n",
}
# Each step's colours as drawn: the pill behind the step, its label, the number's circle, ring and digit.
STEP_COLOURS = """const header = getComputedStyle(document.querySelector('.header')).backgroundColor;
return [header, Array.from(document.querySelectorAll('#steps li')).map((li) => {
  const step = getComputedStyle(li), num = getComputedStyle(li.querySelector('.num'));
  return [li.classList.contains('now') ? 'current' : li.classList.contains('done') ? 'done' : 'waiting',
          step.backgroundColor, step.color, num.backgroundColor,
          parseFloat(num.borderTopWidth) > 0 ? num.borderTopColor : 'rgba(0, 0, 0, 0)', num.color];
})];"""


def step_contrasts(header, steps):
    """Each step's text against what it is drawn on, and each pill and ring against what it lies on."""
    found = []
    for state, pill, label, circle, ring, digit in steps:
        pill_shown = over(parse(pill), header)
        circle_shown = over(parse(circle), pill_shown)
        if parse(pill)[3] > 0:
            found.append((state, "pill", 3, contrast(pill_shown, header)))
        found.append((state, "label", 4.5, contrast(over(parse(label), pill_shown), pill_shown)))
        if parse(ring)[3] > 0:
            found.append((state, "ring", 3, contrast(over(parse(ring), pill_shown), pill_shown)))
        found.append((state, "number", 4.5, contrast(over(parse(digit), circle_shown), circle_shown)))
    return found


def test_the_steps_bar_is_readable_in_every_look(start, home):
    shipped = {}
    for theme_id in THEME_IDS:
        with open(os.path.join(UI, "themes", theme_id + ".css"), encoding="utf-8") as f:
            shipped[theme_id + ".css"] = f.read()
    binary, _ = launcher_with_themes(home, {**shipped, **PLAYER_THEMES})
    launcher = start(binary=binary)
    launcher.dismiss_welcome()
    launcher.driver.execute_async_script("themesReady.then(arguments[0])")
    looks = launcher.js("return THEMES.map((t) => t.id)")
    assert sorted(looks) == sorted(["recomp"] + THEME_IDS + [name[:-4] for name in PLAYER_THEMES])
    # Options: two steps done, one current, two waiting.
    launcher.js("show('options')")
    page = over(parse(token_colour(launcher, "--lilac-0")), (255, 255, 255))
    too_little, drawn = [], {}
    for look in looks:
        launcher.driver.execute_async_script(
            "applyTheme(THEMES.findIndex((t) => t.id === arguments[0])).then(() => arguments[1]())", look)
        header_colour, steps = launcher.js(STEP_COLOURS)
        assert [step[0] for step in steps] == ["done", "done", "current", "waiting", "waiting"], look
        header = over(parse(header_colour), page)
        drawn[look] = steps
        too_little += [(look, state, part, round(ratio, 2)) for state, part, least, ratio
                       in step_contrasts(header, steps) if ratio < least]
        if look == "quintra":
            screenshot(launcher, "steps-quintra.png")
    assert not too_little, "parts of steps that stand out too little: %s" % too_little
    # The built-in look keeps its own colours where they reach the ratios: the labels,
    # the done pill and its number, the gold pill and its ink.
    done, current, waiting = drawn["recomp"][0], drawn["recomp"][2], drawn["recomp"][3]
    kept = [parse(c) for c in (waiting[2], done[2], done[3], done[5], current[1], current[2])]
    own = [parse(c) for c in ("oklch(64% 0.04 300)", "oklch(78% 0.07 85)", "oklch(64% 0.07 82)",
                              "oklch(27% 0.09 295)", "oklch(80% 0.12 85)", "oklch(27% 0.09 295)")]
    assert all(max(abs(a - b) for a, b in zip(shown, meant)) <= 1 for shown, meant in zip(kept, own)), kept


# ---- Paths in the monospace ------------------------------------------------------

MONO = "ui-monospace, Consolas, monospace"
# The font of the element that holds `text` whole (the innermost one), or of the field
# itself when the selector names an input.
TEXT_FONT = """const [selector, text] = arguments;
const root = document.querySelector(selector);
if (!root) return 'no ' + selector;
let holder = root;
if (text !== null) {
  const all = [root, ...root.querySelectorAll('*')].filter((e) => e.textContent.includes(text));
  if (!all.length) return 'no ' + text + ' in ' + selector;
  holder = all[all.length - 1];
}
return getComputedStyle(holder).fontFamily;"""


def test_every_path_file_name_and_title_id_is_in_the_monospace(start, home):
    # A folder named with a backslash, so that the slash-fix popup names the folder it means.
    install = os.path.join(home, "C:\\Games\\ORVEX Recomp")
    meant = os.path.join(home, "C:", "Games", "ORVEX Recomp")
    stand_in_game(os.path.join(install, "work", "build"), ["version ORVEX Recomp 1.2.0"])
    base = os.path.join(home, "dumps", "base.nsp")
    os.makedirs(os.path.dirname(base))
    with open(base, "wb") as f:
        f.write(b"\0" * 4096)
    save_state(home, install=install, mode="files", paths={"base": base, "keys": os.path.dirname(base)})
    # A recognised add-on (with its title ID) needs real console keys, which no test has.
    info = {"version": "ORVEX Recomp 1.2.0", "dlc": 1, "dlcList": [
        {"index": 100, "id": "0100A5E00B31D064", "file": "upgrade.nsp", "needsKeys": True, "reason": None},
        {"index": None, "id": None, "file": "odd-file.nsp", "needsKeys": False, "reason": "Not an add-on of this game"}],
        "mods": [], "disabledMods": [], "modOverlaps": [], "icon": None, "shots": [], "shotCount": 0,
        "reclaimable": 0, "used": 1024, "lastPlayed": None, "playSecs": 0}
    other = os.path.join(home, "elsewhere")
    launcher = start({"ORVEX_TEST_REPLIES": scripted(home, {"cmd": "install_info", "ok": info}),
                      "ORVEX_TEST_DIALOG_ANSWERS": chooser_answers(home, other)})
    fonts = {}

    def look(place, selector, text=None):
        fonts[place] = launcher.js(TEXT_FONT, selector, text)

    def opened(dialog):
        launcher.until("return document.getElementById(arguments[0]).open", dialog, dialog)

    def close(dialog):
        launcher.driver.find_element("css selector", "#%s [data-close]" % dialog).click()

    opened("slashfix-dlg")
    look("slash fix", "#slashfix-text", meant)
    close("slashfix-dlg")
    launcher.until("return currentScreen() === 'ready' && modsInfo !== null", "the Ready screen")
    click(launcher, "tab-dlc")
    look("add-on keys", "#keys-path")
    look("unrecognised add-on", "#dlc-list", "odd-file.nsp")
    look("title ID", "#dlc-list", "0100A5E00B31D064")
    click(launcher, "tab-overview")
    click(launcher, "offer-delete")
    opened("originals-dlg")
    look("originals", "#originals-text", base)
    close("originals-dlg")

    click(launcher, "btn-settings")
    look("game folder", "#set-folder")
    click(launcher, "settings-uninstall")
    opened("uninstall-dlg")
    look("uninstall", "#uninstall-text", install)
    close("uninstall-dlg")
    click(launcher, "settings-next")
    click(launcher, "set-change")
    look("install to", "#options-install")
    click(launcher, "options-change")
    opened("newfolder-dlg")
    look("new folder", "#newfolder-text", other)
    look("old folder", "#newfolder-text", install)
    close("newfolder-dlg")
    click(launcher, "options-back")
    click(launcher, "settings-rebuild")
    launcher.until("return currentScreen() === 'files'", "Game files")
    look("game files", "[data-field=base] input")
    look("keys folder", "[data-field=keys] input")

    run(launcher, "openReportForm(null)")
    click(launcher, "report-right")
    click(launcher, "report-middle")
    launcher.until("return !document.querySelector('[data-report-page=\"3\"]').hidden", "the saved report")
    look("report zip", "#report-zip")
    run(launcher, "document.querySelectorAll('dialog[open]').forEach((d) => d.close());"
                  "offerLauncher({version: '1.7.0', page: 'https://example.invalid/'})")
    look("launcher file", "#update-text", "ORVEX-Recomp-Launcher-1.7.0-x86_64.AppImage")
    run(launcher, "closePopup(updateDialog); build = {steps: [], started: Date.now(), kind: 'first'};"
                  "show('build'); setBuildRunning(true); resetBuildScreen('first')")
    emit(launcher, "build-file", {"kind": "count", "n": 2})
    emit(launcher, "build-file", {"kind": "start", "key": "f0", "name": "src/game/part_0.cpp", "seconds": 20})
    launcher.until("return document.getElementById('files-rows').textContent.includes('part_0')", "the file row")
    look("compiling file", "#files-rows", "src/game/part_0.cpp")
    assert fonts == {place: MONO for place in fonts} and len(fonts) == 15
