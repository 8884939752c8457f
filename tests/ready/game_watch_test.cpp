/*
 * Drives the game watcher through a scripted fake game and checks what it reports: the events
 * recorded on the fixture's app, the window calls and the saved play time. A crash ends in
 * "played" then "game-crashed", carrying the exit code and the newest game log written during the
 * run. A clean exit may first send "game-theme", read from the settings file that game.ini names.
 * The last two tests call game_theme_since and latest_game_log directly; both decide by comparing
 * file modification times with a given start.
 */
#include "ready/game_watch.h"

#include "common/path_text.h"
#include "ready/state_files.h"
#include "support/play_fixture.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::place_standin_game;
using GameWatch = testing::PlayFixture;
using testing::write_file;

TEST_F(GameWatch, CrashNamesTheNewestLogOfThisRun) {
    // Backdated an hour so that it predates the run's start and must lose to the logs the run
    // writes.
    write_file(root / "install" / "logs" / "orvex_old.log", "old");
    fs::last_write_time(root / "install" / "logs" / "orvex_old.log",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    // File times come from a coarser clock than the start instant: the stand-in
    // waits a little so that what it writes is plainly after the start.
    place_standin_game(game,
                       "sleep 20\n"
                       "write ../../logs/orvex_1.log first\n"
                       "sleep 30\n"
                       "write ../../logs/orvex_2.log second\n"
                       "write ../../logs/other.log not a game log\n"
                       "exit 3\n");
    // Script paths are relative to the game's folder, so ../../logs lands in install/logs.
    // orvex_2.log wins as the newest game log. other.log, written no earlier, is not taken as a
    // game log, and orvex_old.log is too old.
    watch("hide", unix_now(), std::chrono::system_clock::now());

    const auto events = app.events();
    ASSERT_EQ(event_names(), (std::vector<std::string>{"played", "game-crashed"}));
    const std::string log = (fs::path(install) / "logs" / "orvex_2.log").string();
    EXPECT_EQ(events[1].payload, nlohmann::json({{"code", 3}, {"log", log}}).dump());
    // nlohmann::json dumps object keys sorted, so this pins the watcher's own text to code at
    // offset 1, straight after the brace.
    EXPECT_EQ(events[1].payload.find("\"code\""), 1u);  // code first, then log
    // With the "hide" mode a crash brings the window back; the next test shows that "minimise"
    // makes no window call.
    EXPECT_EQ(app.window_calls(), std::vector<std::string>{"show"});
}

TEST_F(GameWatch, SignalEndIsACrashWithoutLog) {
    place_standin_game(game, "signal 9\n");
    // A death by signal has no exit code, so the code is reported as -1 and no log is named.
    watch("minimise", unix_now(), std::chrono::system_clock::now());
    const auto events = app.events();
    ASSERT_EQ(event_names(), (std::vector<std::string>{"played", "game-crashed"}));
    EXPECT_EQ(events[1].payload, R"({"code":-1,"log":""})");
    EXPECT_TRUE(app.window_calls().empty());
}

TEST_F(GameWatch, CleanExitReportsTheThemePickedInGame) {
    // The CRLF line ends and the spaces around the value must both be stripped before the settings
    // path resolves to install/settings.ini.
    write_file(root / "install" / "work" / "build" / "game.ini",
               "ORVEX_SAVE=../../save\r\nORVEX_SETTINGS_FILE= ../../settings.ini \r\n");
    // The escaped \n sequences put two lines into settings.ini, and the padded theme value is
    // expected back trimmed.
    place_standin_game(game, "sleep 20\nwrite ../../settings.ini ORVEX_VOLUME=3\\n  ORVEX_THEME= sunset-glow \\n\nexit 0\n");
    save_played(Played{install, 1, 10});
    // The clock went back: a start in the future adds nothing.
    watch("keep", unix_now() + 1000, std::chrono::system_clock::now());

    const auto events = app.events();
    // The theme event comes before played, and a clean exit makes the played payload null.
    ASSERT_EQ(event_names(), (std::vector<std::string>{"game-theme", "played"}));
    EXPECT_EQ(events[0].payload, "\"sunset-glow\"");
    EXPECT_EQ(events[1].payload, "null");
    // The 10 seconds saved before the run are unchanged, because a start in the future adds
    // nothing.
    EXPECT_EQ(load_played(install).seconds, 10u);
}

TEST_F(GameWatch, ThemeOnlyFromASettingsFileWrittenDuringTheRun) {
    const fs::path settings = root / "install" / "settings.ini";
    write_file(root / "install" / "work" / "build" / "game.ini", "ORVEX_SETTINGS_FILE=" + settings.string() + "\n");
    const auto now = std::chrono::system_clock::now();

    // Each case rewrites the file now, newer than the five-seconds-ago cut-off, so only the text
    // decides: mint passes, Mint, my_theme and an empty value are refused, and the first of two
    // entries wins.
    struct Case { const char* text; std::optional<std::string> theme; };
    const Case cases[] = {
        {"ORVEX_THEME=mint\n", "mint"},
        {"ORVEX_THEME=Mint\n", std::nullopt},
        {"ORVEX_THEME=my_theme\n", std::nullopt},
        {"ORVEX_THEME=\n", std::nullopt},
        {"ORVEX_THEME=a\nORVEX_THEME=b\n", "a"},
        {"X=1\n", std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(settings, c.text);
        EXPECT_EQ(game_theme_since(install, now - std::chrono::seconds(5)), c.theme) << c.text;
    }

    write_file(settings, "ORVEX_THEME=mint\n");
    // Backdated an hour, the same valid text is older than the cut-off and gives no theme.
    fs::last_write_time(settings, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(game_theme_since(install, now), std::nullopt);
    // An install folder that doesn't exist gives no theme rather than an error.
    EXPECT_EQ(game_theme_since((root / "nowhere").string(), now - std::chrono::hours(2)), std::nullopt);
}

TEST_F(GameWatch, LogFolderFromGameIni) {
    write_file(root / "install" / "work" / "build" / "game.ini", "ORVEX_LOG_DIR=" + (root / "elsewhere").string() + "\n");
    write_file(root / "elsewhere" / "orvex_x.log", "x");
    write_file(root / "install" / "logs" / "orvex_y.log", "y");
    // ORVEX_LOG_DIR replaces install/logs, so orvex_y.log is never chosen; the default WallTime
    // lets any file time pass.
    EXPECT_EQ(latest_game_log(install, WallTime{}), root / "elsewhere" / "orvex_x.log");
    // A cut-off an hour ahead leaves no log new enough.
    EXPECT_EQ(latest_game_log(install, std::chrono::system_clock::now() + std::chrono::hours(1)), std::nullopt);
    fs::remove_all(root / "elsewhere");
    // With the named folder gone there is no fallback to install/logs, even though orvex_y.log is
    // still there.
    EXPECT_EQ(latest_game_log(install, WallTime{}), std::nullopt);
}

}  // namespace
}  // namespace orvex
