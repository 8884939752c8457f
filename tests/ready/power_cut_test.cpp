// The power goes while the launcher works on the player's files, or just after:
// once the machine is back, nothing of the player's is lost. The files lie on an
// ext4 drive whose power is cut for real (see power_cut_drive.h).
#include "buildrun/build_pipeline.h"
#include "common/atomic_file.h"
#include "ready/game_settings.h"
#include "ready/originals.h"
#include "ready/previous_build.h"
#include "ready/save_move_record.h"
#include "ready/save_moves.h"
#include "ready/state_files.h"
#include "support/dump_images.h"
#include "support/fake_app.h"
#include "support/killed_at_change.h"
#include "support/power_cut_drive.h"
#include "support/save_place.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "update/game_code.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::AfterMeanwhile;
using testing::FakeApp;
using testing::PowerCutDrive;
using testing::read_file;
using testing::run_to_change;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

const GameRunningTest not_running = [] { return false; };

std::string other_place(const std::string& place) { return place == "install" ? "appdata" : "install"; }

// Bytes of a file that no other file holds, large enough to be written out on
// their own, after the file's name.
std::string bytes_of(const std::string& name) {
    std::string bytes;
    for (unsigned i = 0; bytes.size() < 24 * 1024; ++i) bytes += name + ":" + std::to_string(i * 2654435761u) + "\n";
    return bytes;
}

// When the power goes after the launcher answered: at once, or once it has next
// written something to disk (the page saving its state), which commits the
// file system's log with whatever it then holds.
enum class Moment { at_once, after_the_next_write };
const std::pair<Moment, const char*> moments[] = {{Moment::at_once, "at once"},
                                                  {Moment::after_the_next_write, "after the launcher's next write"}};

// A drive holding the launcher's data folder, its state and an install folder.
struct PowerCut : ::testing::Test {
    TempDir dir;
    PowerCutDrive drive{dir.path()};
    const fs::path root = drive.root();
    ScopedEnv xdg{"XDG_DATA_HOME", (root / "xdg").string()};
    ScopedEnv state_file{"ORVEX_LAUNCHER_STATE", (root / "state" / "launcher.json").string()};
    const fs::path install = root / "install";
    FakeApp app;

    void SetUp() override {
        if (drive.why_not().empty()) return;
        if (testing::power_cut_required()) FAIL() << drive.why_not();
        GTEST_SKIP() << drive.why_not();
    }

    // The drive as new, with a saved state for the install folder.
    void start_afresh(const std::string& saves) {
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename() != "lost+found") fs::remove_all(entry.path());
        State state = State::all_empty();
        state.install = install.string();
        state.saves = saves;
        ASSERT_TRUE(save_state(state));
    }

    void the_launcher_writes_to_disk() { ASSERT_TRUE(save_state(read_state_file().value())); }

    void power_cut_and_back(Moment moment = Moment::at_once) {
        if (moment == Moment::after_the_next_write) the_launcher_writes_to_disk();
        ASSERT_TRUE(drive.cut_power());
        ASSERT_TRUE(drive.power_back());
    }
};

// The player's saves: seven saves and settings.ini in one place, which game.ini
// and the state name, all on disk.
struct PowerCutSaves : PowerCut, ::testing::WithParamInterface<std::string> {
    const std::string to = GetParam();
    const std::string from = other_place(to);
    std::map<std::string, std::string> player_files;  // below the save place's folder

    SaveLocations where(const std::string& place) const { return save_locations(install.string(), place); }

    void start_with_saves_in(const std::string& place) {
        start_afresh(place);
        player_files.clear();
        for (const char* name : {"slot1/a.sav", "slot1/b.sav", "slot2/c.sav", "slot2/d.sav", "slot3/deep/e.sav",
                                 "f.sav", "g.sav"})
            player_files["save/" + std::string(name)] = bytes_of(name);
        player_files["settings.ini"] = bytes_of("settings");
        const fs::path folder = fs::path(where(place).save_dir).parent_path();
        for (const auto& [name, bytes] : player_files) write_file(folder / name, bytes);
        const std::string lines = place == "install" ? "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n"
                                                     : "ORVEX_SAVE=" + where(place).save_dir +
                                                           "\nORVEX_SETTINGS_FILE=" + where(place).settings_file + "\n";
        write_file(install / "work" / "build" / "game.ini", "ORVEX_TITLE=x\n" + lines);
        write_file(install / "work" / "build" / "orvex", "the game");
        ASSERT_TRUE(drive.flushed());
    }

    Status move() { return move_saves(app, install.string(), to, not_running); }

    // The place game.ini names holds every save and settings.ini whole, and so
    // does it once the launcher has started, and started again.
    void expect_every_save_where_the_game_reads() {
        for (const char* start : {"first start", "second start"}) {
            SCOPED_TRACE(start);
            const auto state = load_state(app, not_running);
            const std::string live = testing::place_game_ini_names(install.string());
            ASSERT_FALSE(live.empty()) << "game.ini names no save place";
            EXPECT_EQ(state.value().saves, live);
            const fs::path folder = fs::path(where(live).save_dir).parent_path();
            for (const auto& [name, bytes] : player_files)
                EXPECT_TRUE(read_file(folder / name) == bytes) << live << ": " << name << " isn't whole";
        }
    }

    // The move killed at each of its changes in turn, from saves on disk; `then`
    // runs after each kill and answers whether that point is one of the test's.
    // The count of those points.
    int after_each_killed_move(const std::function<bool()>& then) {
        int counted = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            start_with_saves_in(from);
            if (!testing::killed_at_change(n, [&] { (void)move(); })) return counted;
            if (then()) ++counted;
            if (HasFailure()) return counted;
        }
    }

    // The player moves the saves to the other place and back: each move goes
    // through and takes every save whole there.
    void expect_moves_either_way_carry_every_save() {
        const std::string live = testing::place_game_ini_names(install.string());
        for (const auto& place : {other_place(live), live}) {
            const auto moved = move_saves(app, install.string(), place, not_running);
            ASSERT_TRUE(moved) << "to " << place << ": " << moved.error();
            const fs::path folder = fs::path(where(place).save_dir).parent_path();
            for (const auto& [name, bytes] : player_files)
                EXPECT_TRUE(read_file(folder / name) == bytes) << "to " << place << ": " << name << " isn't whole";
        }
    }
};
INSTANTIATE_TEST_SUITE_P(To, PowerCutSaves, ::testing::Values("appdata", "install"),
                         [](const auto& way) { return way.param; });

TEST_P(PowerCutSaves, AMoveThatAnsweredKeepsEverySave) {
    for (const auto& [moment, name] : moments) {
        SCOPED_TRACE(name);
        start_with_saves_in(from);
        const auto moved = move();
        ASSERT_TRUE(moved) << moved.error();
        power_cut_and_back(moment);
        expect_every_save_where_the_game_reads();
        EXPECT_EQ(testing::place_game_ini_names(install.string()), to);
    }
}

// Held at each change of the move, the power goes; the launcher is gone with it.
TEST_P(PowerCutSaves, AMoveCutOffAtAnyChangeKeepsEverySave) {
    int cuts = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("power cut at change " + std::to_string(n));
        start_with_saves_in(from);
        const auto run = run_to_change([&] { (void)move(); }, n, [&] { ASSERT_TRUE(drive.cut_power()); },
                                       AfterMeanwhile::is_killed);
        ASSERT_TRUE(run.fault.empty()) << run.fault;
        if (!run.killed) break;
        ++cuts;
        ASSERT_TRUE(drive.power_back());
        expect_every_save_where_the_game_reads();
        // Nothing a copy cut short left behind stands in the way of the next move.
        expect_moves_either_way_carry_every_save();
        if (HasFailure()) return;
    }
    EXPECT_GT(cuts, 20);
}

// A move killed at any change is settled by the next start; the power goes as
// that start has answered.
TEST_P(PowerCutSaves, AStartThatSettlesAKilledMoveKeepsEverySave) {
    const int settled = after_each_killed_move([&] {
        (void)load_state(app, not_running);
        power_cut_and_back();
        expect_every_save_where_the_game_reads();
        return true;
    });
    EXPECT_GT(settled, 20);
}

// The game played on after a killed move, rewriting every save where its game.ini
// says; its writes are still only in memory when the next start settles the move
// and deletes the other place's copies. The power goes once the launcher has
// written to disk since: each save is whole somewhere, as the game wrote it or
// as it was before.
TEST_P(PowerCutSaves, TheGamesNewestSavesAreOnDiskBeforeTheOtherPlaceIsTidied) {
    const int left = after_each_killed_move([&] {
        if (!fs::exists(save_move_path())) return false;
        const std::string live = testing::place_game_ini_names(install.string());
        const fs::path plays_in = fs::path(where(live).save_dir).parent_path();
        for (const auto& [name, bytes] : player_files) write_file(plays_in / name, bytes_of(name + ", later"));
        (void)load_state(app, not_running);
        power_cut_and_back(Moment::after_the_next_write);
        for (const auto& [name, bytes] : player_files) {
            bool whole = read_file(plays_in / name) == bytes_of(name + ", later");
            for (const std::string place : {"install", "appdata"})
                whole = whole || read_file(fs::path(where(place).save_dir).parent_path() / name) == bytes;
            EXPECT_TRUE(whole) << name << " is whole nowhere";
        }
        return true;
    });
    EXPECT_GT(left, 10);
}

// The pieces of the game that a build takes out of the player's dump: each
// original beside its copy in the install folder.
const std::vector<std::pair<std::string, std::string>> dump_and_copies = {
    {"dump/exefs/main", "install/data/exefs/main"},
    {"dump/exefs/rtld", "install/data/exefs/rtld"},
    {"dump/exefs/sdk", "install/data/exefs/sdk"},
    {"dump/romfs/a/b.bin", "install/data/romfs/a/b.bin"},
    {"dump/romfs/c.bin", "install/data/romfs/c.bin"},
};

// Deleting the originals after a build: the build's copies may still be only in
// memory, as its tools leave them.
TEST_F(PowerCut, DeletingTheOriginalsKeepsTheGameWholeInOnePlace) {
    for (const auto& [moment, name] : moments) {
        SCOPED_TRACE(name);
        start_afresh("install");
        for (const auto& [original, copy] : dump_and_copies) write_file(root / original, bytes_of(original));
        ASSERT_TRUE(drive.flushed());
        for (const auto& [original, copy] : dump_and_copies) write_file(root / copy, bytes_of(original));
        State state = read_state_file().value();
        state.mode = "folders";
        state.paths = {{"exefs", (root / "dump/exefs").string()}, {"romfs", (root / "dump/romfs").string()}};

        const auto deleted = delete_originals(state, testing::target_text({}));
        ASSERT_TRUE(deleted) << deleted.error();
        ASSERT_FALSE(fs::exists(root / "dump/romfs"));
        power_cut_and_back(moment);

        for (const auto& [original, copy] : dump_and_copies) {
            const std::string bytes = bytes_of(original);
            EXPECT_TRUE(read_file(root / copy) == bytes || read_file(root / original) == bytes)
                << original << " is whole neither in the dump nor in the install folder";
        }
    }
}

// A build copies the add-ons into data/dlc; one found there is taken as copied.
TEST_F(PowerCut, AnAddonCopyIsWholeOrNotThere) {
    start_afresh("install");
    const std::string addon = bytes_of("add-on");
    write_file(root / "dump/dlc/extra.nsp", addon);
    fs::create_directories(install / "data/dlc");
    ASSERT_TRUE(drive.flushed());
    const auto copied = copy_addons(app, (root / "dump/dlc").string(), (install / "data/dlc").string(),
                                    [](const std::string&) { return std::optional<uint32_t>(1); });
    ASSERT_TRUE(copied) << copied.error();
    power_cut_and_back(Moment::after_the_next_write);
    const fs::path copy = install / "data/dlc/extra.nsp";
    if (fs::exists(copy)) {
        EXPECT_TRUE(read_file(copy) == addon) << "an add-on copy came back cut short";
    }
}

// Game code installed over an older copy of the same version.
TEST_F(PowerCut, GameCodeInstalledOverAnOlderCopyIsOneOfThemWhole) {
    start_afresh("install");
    const fs::path store = root / "store";
    const std::map<std::string, std::string> old_code = {{"release.toml", "version = \"1.2.0\"\n"},
                                                         {"tools/build.py", bytes_of("old build")}};
    const std::map<std::string, std::string> new_code = {{"release.toml", "version = \"1.2.0\"\n"},
                                                         {"tools/build.py", bytes_of("new build")},
                                                         {"tools/extract.py", bytes_of("new extract")}};
    for (const auto& [name, bytes] : old_code) write_file(store / "1.2.0" / name, bytes);
    for (const auto& [name, bytes] : new_code) write_file(root / "download" / name, bytes);
    ASSERT_TRUE(drive.flushed());

    const auto installed = install_game_code((root / "download").string(), store.string());
    ASSERT_TRUE(installed) << installed.error();
    power_cut_and_back(Moment::after_the_next_write);

    const auto holds = [&](const std::map<std::string, std::string>& code) {
        for (const auto& [name, bytes] : code)
            if (read_file(store / "1.2.0" / name) != bytes) return false;
        return true;
    };
    EXPECT_TRUE(holds(new_code) || holds(old_code)) << "the game code's folder holds neither copy whole";
}

}  // namespace
}  // namespace orvex
