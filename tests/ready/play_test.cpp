/*
 * Tests for starting the game: the variables game_environment derives from PlayArgs, and what play
 * does around the launch. This covers the window action named by onPlay, the watcher thread that
 * adds play time and sends a "played" event, and the refusals when the game is already running,
 * cannot start, or a build holds the install folder. The fixture's scripted game reports its
 * environment, working folder and open descriptors. FakeApp records window calls, threads and
 * events.
 */
#include "ready/play.h"

#include "common/path_text.h"
#include "ready/state_files.h"
#include "support/held_build_lock.h"
#include "support/play_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::place_standin_game;
using Play = testing::PlayFixture;
using testing::standin_environment;
using testing::write_file;

// A variable appears only for a non-default setting: a false flag, a non-empty text, a themes
// folder, or a non-empty disabled list.
TEST(GameEnvironment, TableOfVariables) {
    using Env = std::vector<std::pair<std::string, std::string>>;
    PlayArgs args;
    args.install = "/i";
    EXPECT_EQ(game_environment(args, std::nullopt, {}), Env{});
    // The saved disabled mods are joined with ';'.
    EXPECT_EQ(game_environment(args, fs::path("/res/themes"), {"a", "b"}),
              (Env{{"ORVEX_MODS_DISABLED", "a;b"}, {"ORVEX_THEMES_DIR", "/res/themes"}}));

    args.mods = false;  // mods off: never the disabled list
    args.controlsHint = false;
    args.cheats = false;
    args.updateNotice = "1.3.0";
    args.theme = "sunset";
    args.disabledMods = std::vector<std::string>{"x"};
    // With mods off, ORVEX_MODS is "none" and args.disabledMods {"x"} is ignored.
    EXPECT_EQ(game_environment(args, fs::path("/t"), {"a"}),
              (Env{{"ORVEX_MODS", "none"}, {"ORVEX_KEYS_NOTICE", "0"}, {"ORVEX_CHEATS", "0"},
                   {"ORVEX_UPDATE_NOTICE", "1.3.0"}, {"ORVEX_THEMES_DIR", "/t"}, {"ORVEX_THEME", "sunset"}}));

    // Flags given as true, empty texts and an empty list given: nothing set.
    PlayArgs on;
    on.mods = on.controlsHint = on.cheats = true;
    on.updateNotice = "";
    on.theme = "";
    on.disabledMods = std::vector<std::string>{};
    // An empty disabledMods given in args overrides the saved {"saved"}, so no list is set.
    EXPECT_EQ(game_environment(on, std::nullopt, {"saved"}), Env{});
}

TEST_F(Play, OnlyInstallHidesWatchesAndAddsPlayTime) {
    place_standin_game(game, "exit 0\n");
    save_disabled_mods({"Big Mod", "other"});
    Played before{install, 5, 100};
    save_played(before);

    PlayArgs args;
    args.install = install;
    const uint64_t earliest = unix_now();
    // play returns once the game has started; the test waits for "played" before reading what the
    // game saw.
    ASSERT_TRUE(play(app, args));
    ASSERT_TRUE(wait_for("played"));

    const auto env = standin_environment(game);
    EXPECT_EQ(env.count("ORVEX_MODS"), 0u);
    EXPECT_EQ(env.count("ORVEX_KEYS_NOTICE"), 0u);
    EXPECT_EQ(env.count("ORVEX_CHEATS"), 0u);
    EXPECT_EQ(env.count("ORVEX_UPDATE_NOTICE"), 0u);
    EXPECT_EQ(env.count("ORVEX_THEME"), 0u);
    EXPECT_EQ(env.at("ORVEX_MODS_DISABLED"), "Big Mod;other");
    EXPECT_EQ(env.at("ORVEX_THEMES_DIR"), (root / "resources" / "themes").string());
    // The launcher's own environment is passed through, and the game runs in its own folder.
    EXPECT_EQ(env.at("ORVEX_LAUNCHER_STATE"), state_file);  // the launcher's own environment underneath
    EXPECT_EQ(testing::standin_working_folder(game), game.parent_path().string());

    // Default action: hidden while the game runs, shown again when it exits.
    EXPECT_EQ(app.window_calls(), (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(event_names(), std::vector<std::string>{"played"});
    const Played after = load_played(install);
    ASSERT_TRUE(after.lastPlayed);
    EXPECT_GE(*after.lastPlayed, earliest);
    // The saved 100 seconds grow by no more than the time elapsed since earliest.
    EXPECT_LE(after.seconds - 100, unix_now() - earliest);
}

// A descriptor some library of the launcher left open without close-on-exec does
// not reach the game.
TEST_F(Play, TheGameGetsOnlyItsStandardStreams) {
    place_standin_game(game, "exit 0\n");
    // Opened without O_CLOEXEC and kept open until the game has exited, so only play's own
    // handling keeps it from the game.
    const int library_fd = ::open("/dev/urandom", O_RDONLY);
    ASSERT_GE(library_fd, 0);
    PlayArgs args;
    args.install = install;
    ASSERT_TRUE(play(app, args));
    ASSERT_TRUE(wait_for("played"));
    ::close(library_fd);
    EXPECT_EQ(testing::standin_descriptors(game), "0 1 2");
}

TEST_F(Play, MinimiseStaysMinimisedAndKeepTouchesNothing) {
    place_standin_game(game, "exit 0\n");
    PlayArgs args;
    args.install = install;
    args.onPlay = "minimise";
    ASSERT_TRUE(play(app, args));
    ASSERT_TRUE(wait_for("played"));
    // Minimise has no matching restore once the game ends.
    EXPECT_EQ(app.window_calls(), std::vector<std::string>{"minimise"});

    FakeApp keep_app;
    args.onPlay = "keep";
    ASSERT_TRUE(play(keep_app, args));
    // Polls keep_app for up to 3000 × 10 ms = 30 s until it has an event.
    for (int i = 0; i < 3000 && keep_app.events().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(keep_app.window_calls(), std::vector<std::string>{});
}

TEST_F(Play, CloseExitsWithoutWatching) {
    place_standin_game(game, "exit 0\n");
    save_played(Played{install, std::nullopt, 42});
    PlayArgs args;
    args.install = install;
    args.onPlay = "close";
    ASSERT_TRUE(play(app, args));
    // Close exits with code 0 and starts no watcher, so no event is sent and the 42 seconds stay,
    // though lastPlayed is stamped.
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_TRUE(app.events().empty());
    const Played after = load_played(install);
    EXPECT_TRUE(after.lastPlayed);
    EXPECT_EQ(after.seconds, 42u);
}

TEST_F(Play, WindowComesBackWhenTheGameCannotBeWatched) {
    place_standin_game(game, "exit 0\n");
    // The watch thread fails to start; play reports it and shows the hidden window again.
    app.thread_failure = "Resource temporarily unavailable";
    PlayArgs args;
    args.install = install;
    const auto started = play(app, args);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "the game started, but the launcher can't watch it (Resource temporarily unavailable)");
    EXPECT_EQ(app.thread_names(), std::vector<std::string>{"orvex-watch"});
    EXPECT_EQ(app.window_calls(), (std::vector<std::string>{"hide", "show"}));
}

TEST_F(Play, SecondStartWhileTheGameRunsIsRefused) {
    const fs::path release = root / "release";
    // The game blocks until the release file appears, so it is still running at the second call.
    place_standin_game(game, "wait-for " + release.string() + "\n");
    PlayArgs args;
    args.install = install;
    args.onPlay = "keep";
    ASSERT_TRUE(play(app, args));

    const auto second = play(app, args);
    // Released only after the second call has returned.
    write_file(release, "");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "The game is already running.");
    ASSERT_TRUE(wait_for("played"));
    // One game, one watcher: the play time is added once.
    EXPECT_EQ(app.thread_names(), std::vector<std::string>{"orvex-watch"});
    EXPECT_EQ(event_names(), std::vector<std::string>{"played"});

    // Once it has ended, it starts again.
    EXPECT_TRUE(play(app, args));
}

TEST_F(Play, GameThatCannotStartChangesNothing) {
    save_played(Played{install, 7, 9});
    PlayArgs args;
    args.install = install;
    const auto started = play(app, args);
    ASSERT_FALSE(started);
    // With no game placed the start fails before the window or the play record is touched.
    EXPECT_EQ(started.error(), "couldn't start the game (No such file or directory (os error 2))");
    EXPECT_EQ(load_played(install), (Played{install, 7, 9}));
    EXPECT_TRUE(app.window_calls().empty());
}

// While a build works in the install folder the game is not started: a build of
// this launcher for that folder (under any spelling of it), or any process that
// holds the folder's build lock, such as one left by a launcher that has gone.
TEST_F(Play, RefusedWhileABuildWorksInTheFolder) {
    const std::string refusal = "A build is running. Play when it has finished.";
    place_standin_game(game, "exit 0\n");
    save_played(Played{install, 7, 9});
    PlayArgs args;
    args.install = install;
    Running& running = *app.shared_running;
    running.running = true;
    // The trailing slash spells the install differently but must still match.
    running.install = install + "/";
    EXPECT_EQ(play(app, args).error(), refusal);
    running.running = false;
    {
        // The lock is held only within this block.
        testing::HeldBuildLock held(root / "install");
        EXPECT_EQ(play(app, args).error(), refusal);
    }
    // No orvex.started beside the game: neither refused call launched it.
    EXPECT_FALSE(fs::exists(game.parent_path() / "orvex.started"));
    EXPECT_EQ(load_played(install), (Played{install, 7, 9}));
    EXPECT_TRUE(app.window_calls().empty());

    // A build of another folder, or a lock that nobody holds, is no reason to wait.
    running.running = true;
    running.install = (root / "other").string();
    ASSERT_TRUE(play(app, args));
    ASSERT_TRUE(wait_for("played"));
    EXPECT_TRUE(fs::exists(game.parent_path() / "orvex.started"));
}

}  // namespace
}  // namespace orvex
