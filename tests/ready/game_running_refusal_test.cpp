// The commands that must not run beside the game, against a real process named
// like the game (the stand-in), found by the real pgrep test.
#include "system/child_process.h"
#include "ready/game_settings.h"
#include "ready/save_moves.h"
#include "support/fake_app.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::place_standin_game;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A real process stands in for the game, so the refusals below go through the actual running check
// rather than an injected one.
TEST(GameRunning, SettingsAndSaveMovesAreRefused) {
    TempDir root;
    const fs::path game = root / "game" / "orvex";
    const fs::path release = root / "release";
    place_standin_game(game, "wait-for " + release.string() + "\n");
    auto child = system_command(game).spawn();
    ASSERT_TRUE(child) << child.error();
    // Never leave the stand-in behind, whatever the test's outcome.
    struct Release {
        // References suffice: release_at_end is declared after release and the child, so it is
        // destroyed before either.
        const fs::path& file;
        Child& child;
        ~Release() {
            write_file(file, "");
            (void)child.kill();
            (void)child.wait();
        }
    } release_at_end{release, *child};

    const std::string install = (root / "install").string();
    write_file(root / "install" / "settings.ini", "ORVEX_CHEAT_CRANK=1\n");
    write_file(root / "install" / "save" / "a.sav", "a");

    // Reading is still allowed while the game runs: the cheats are reported along with the running
    // flag.
    const auto cheats = game_cheats(install, "install");
    EXPECT_TRUE(cheats.running);
    EXPECT_EQ(cheats.on, std::vector<std::string>{"ORVEX_CHEAT_CRANK"});
    EXPECT_EQ(set_game_cheat(install, "install", "ORVEX_CHEAT_CRANK", false).error(), "Close the game first.");
    // An unknown key gets its own refusal, even with the game running.
    EXPECT_EQ(set_game_cheat(install, "install", "ORVEX_CHEAT_NOPE", false).error(),
              "ORVEX_CHEAT_NOPE is not a cheat");
    EXPECT_EQ(set_game_full_screen(install, "install", true).error(), "Close the game first.");
    testing::FakeApp app;
    EXPECT_EQ(move_saves(app, install, "appdata").error(), "Close the game first.");
    // Neither the settings nor the saves were touched.
    EXPECT_EQ(read_file(root / "install" / "settings.ini"), "ORVEX_CHEAT_CRANK=1\n");
    EXPECT_TRUE(fs::exists(root / "install" / "save" / "a.sav"));
}

}  // namespace
}  // namespace orvex
