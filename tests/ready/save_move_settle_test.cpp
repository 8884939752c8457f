#include "ready/save_move_settle.h"

#include "ready/built_game.h"
#include "ready/game_settings.h"
#include "ready/previous_build.h"
#include "ready/save_move_record.h"
#include "ready/save_moves.h"
#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/held_build_lock.h"
#include "support/killed_at_change.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::HeldBuildLock;
using testing::killed_at_change;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

const GameRunningTest not_running = [] { return false; };

std::string other_place(const std::string& place) { return place == "install" ? "appdata" : "install"; }

// A built install whose saves, settings.ini and state name one place, with the
// previous build's game.ini beside the game's.
struct SettleSaveMove : ::testing::Test {
    TempDir root;
    ScopedEnv xdg{"XDG_DATA_HOME", (root / "xdg").string()};
    ScopedEnv state_file{"ORVEX_LAUNCHER_STATE", (root / "state" / "launcher.json").string()};
    const fs::path install = root / "install";
    const fs::path game_ini = install / "work" / "build" / "game.ini";
    const fs::path previous_ini = install / "work" / "previous" / "build" / "game.ini";
    const fs::path elsewhere = root / "elsewhere";
    FakeApp app;

    Status move(const std::string& to) { return move_saves(app, install.string(), to, not_running); }

    SaveLocations where(const std::string& place) const { return save_locations(install.string(), place); }

    // `game_reads_elsewhere`: game.ini names the other place, which is empty.
    void start_with_saves_in(const std::string& place, bool linked_saves_elsewhere, bool game_reads_elsewhere = false) {
        for (const auto& folder : {root / "xdg", root / "state", install, elsewhere}) fs::remove_all(folder);
        const SaveLocations saves = where(place);
        write_file(fs::path(saves.save_dir) / "slot1" / "a.sav", "a");
        write_file(fs::path(saves.save_dir) / "slot2" / "b.sav", "b");
        write_file(saves.settings_file, "S=1\n");
        if (linked_saves_elsewhere) {
            // The player keeps the other place's save folder on another disk.
            const fs::path link = where(other_place(place)).save_dir;
            fs::create_directories(elsewhere);
            fs::create_directories(link.parent_path());
            fs::create_symlink(elsewhere, link);
        }
        const std::string read = game_reads_elsewhere ? other_place(place) : place;
        const std::string lines = read == "install" ? "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n"
                                                    : "ORVEX_SAVE=" + where(read).save_dir + "\nORVEX_SETTINGS_FILE=" +
                                                          where(read).settings_file + "\n";
        write_file(game_ini, "ORVEX_TITLE=x\r\n" + lines);
        write_file(previous_ini, "ORVEX_TITLE=x\r\n" + lines);
        write_file(install / "work" / "build" / "orvex", "the game");
        State state = State::all_empty();
        state.install = install.string();
        state.saves = place;
        ASSERT_TRUE(save_state(state));
    }

    // The place whose save folder the game's game.ini names, as the launcher's own
    // look-up reads it; empty when it names neither.
    std::string place_game_ini_names() const {
        const auto save = game_ini_path_value(install.string(), "ORVEX_SAVE");
        for (const std::string place : {"install", "appdata"})
            if (save && fs::path(*save).lexically_normal() == fs::path(where(place).save_dir).lexically_normal())
                return place;
        return "";
    }

    // The game plays on where its game.ini says: one save changed, one new, its
    // settings.ini rewritten; then the player flips a Settings switch, which goes
    // to the place the saved state names.
    void play_on() {
        const fs::path saves = game_ini_path_value(install.string(), "ORVEX_SAVE").value();
        const fs::path settings = game_ini_path_value(install.string(), "ORVEX_SETTINGS_FILE").value();
        write_file(saves / "slot1" / "a.sav", "a, later");
        write_file(saves / "c.sav", "c");
        write_file(settings, "S=2\n");
        ASSERT_TRUE(set_game_full_screen(install.string(), read_state_file().value().saves, true, not_running));
    }

    // The newest saves in `place`, which the state and every game.ini name, and
    // nothing left in the other place or of the move.
    void expect_saves_only_in(const std::string& place) {
        const SaveLocations saves = where(place), other = where(other_place(place));
        EXPECT_EQ(read_file(fs::path(saves.save_dir) / "slot1" / "a.sav"), "a, later");
        EXPECT_EQ(read_file(fs::path(saves.save_dir) / "slot2" / "b.sav"), "b");
        EXPECT_EQ(read_file(fs::path(saves.save_dir) / "c.sav"), "c");
        EXPECT_EQ(read_file(saves.settings_file), "S=2\nORVEX_WINDOW=fullscreen\n");
        EXPECT_EQ(read_state_file().value().saves, place);
        EXPECT_EQ(place_game_ini_names(), place);
        EXPECT_EQ(read_file(previous_ini), read_file(game_ini));
        std::error_code error;
        EXPECT_TRUE(!fs::exists(other.save_dir) || fs::is_empty(other.save_dir, error)) << other.save_dir;
        EXPECT_FALSE(fs::exists(other.settings_file));
        EXPECT_FALSE(fs::exists(save_move_path()));
        for (const auto& folder : {root.path(), elsewhere})
            for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
                EXPECT_EQ(it->path().filename().string().find(".moving"), std::string::npos) << it->path();
    }
};

// The launcher killed for real at every file change of a move, both ways. Then
// the next start settles the move before the page reads where the saves are, or
// the next try of the same move settles it and answers; the game plays on where
// its game.ini says. No save's newest bytes are lost, the state names the place
// the game reads, and moves either way succeed after.
TEST_F(SettleSaveMove, AMoveKilledAtEveryChangeIsSettled) {
    struct Case {
        const char* name;
        std::string to;
        bool linked_saves_elsewhere;
    };
    const Case cases[] = {
        {"to the data folder", "appdata", false},
        {"back into the install folder", "install", false},
        {"to a data folder whose save folder is a link elsewhere", "appdata", true},
    };
    for (const auto& c : cases) {
        for (const bool next_start : {true, false}) {
            int kills = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE(std::string(c.name) + (next_start ? ", next start" : ", next try") +
                             ", killed at change " + std::to_string(n));
                const std::string from = other_place(c.to);
                start_with_saves_in(from, c.linked_saves_elsewhere);
                if (!killed_at_change(n, [&] { (void)move(c.to); })) break;
                ++kills;

                std::string live;
                if (next_start) {
                    const auto state = load_state(app);
                    live = place_game_ini_names();
                    EXPECT_EQ(state.value().saves, live);
                } else {
                    const auto retried = move(c.to);
                    EXPECT_TRUE(retried) << retried.error();
                    if (!retried) continue;
                    live = c.to;
                }
                play_on();
                expect_saves_only_in(live);

                for (const auto& place : {other_place(live), live}) {
                    const auto moved = move(place);
                    EXPECT_TRUE(moved) << place << ": " << moved.error();
                    if (!moved) break;
                    expect_saves_only_in(place);
                }
            }
            EXPECT_GT(kills, 20) << c.name;
        }
    }
}

// game.ini names the new place while it is still empty (a player's edit, or an
// earlier launcher's): the saves the game is to find are in the old place, and a
// move killed at any change still brings them whole, however it is settled.
TEST_F(SettleSaveMove, AMoveIntoAnEmptyPlaceThatGameIniNamesKeepsEverySave) {
    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        start_with_saves_in("install", false, true);
        const bool killed = killed_at_change(n, [&] { (void)move("appdata"); });
        if (killed) {
            ++kills;
            (void)load_state(app);
            const auto retried = move("appdata");
            ASSERT_TRUE(retried) << retried.error();
        }
        const SaveLocations data = where("appdata");
        EXPECT_EQ(read_file(fs::path(data.save_dir) / "slot1" / "a.sav"), "a");
        EXPECT_EQ(read_file(fs::path(data.save_dir) / "slot2" / "b.sav"), "b");
        EXPECT_EQ(read_file(data.settings_file), "S=1\n");
        EXPECT_EQ(place_game_ini_names(), "appdata");
        EXPECT_EQ(read_state_file().value().saves, "appdata");
        EXPECT_FALSE(fs::exists(where("install").save_dir));
        if (!killed) break;
    }
    EXPECT_GT(kills, 20);
}

// A build writes game.ini with the place it was started with: a move stopped
// part-way is left alone while one works in the folder, and settled after.
TEST_F(SettleSaveMove, NotWhileABuildWorksInTheFolder) {
    start_with_saves_in("install", false);
    for (int n = 1; !fs::exists(save_move_path()); ++n) {
        start_with_saves_in("install", false);
        ASSERT_TRUE(killed_at_change(n, [&] { (void)move("appdata"); }));
    }
    const std::string record = read_file(save_move_path());
    {
        HeldBuildLock held(install);
        EXPECT_EQ(settle_save_move(app).error(), "A build is running. Move the saves when it has finished.");
        EXPECT_EQ(load_state(app).value().saves, "install");
        EXPECT_EQ(read_file(save_move_path()), record);
    }
    const auto settled = settle_save_move(app);
    ASSERT_TRUE(settled) << settled.error();
    ASSERT_TRUE(*settled);
    EXPECT_FALSE((*settled)->finished);
    EXPECT_FALSE(fs::exists(save_move_path()));
    EXPECT_EQ(read_file(install / "save" / "slot1" / "a.sav"), "a");
}

}  // namespace
}  // namespace orvex
