#include "ready/save_move_settle.h"

#include "common/folder_identity.h"
#include "ready/built_game.h"
#include "ready/game_settings.h"
#include "ready/adopt_install.h"
#include "ready/play.h"
#include "ready/previous_build.h"
#include "ready/save_move_record.h"
#include "ready/save_moves.h"
#include "ready/state_files.h"
#include "ready/work_lock.h"
#include "support/fake_app.h"
#include "support/file_size_limit.h"
#include "support/folder_tree.h"
#include "support/held_build_lock.h"
#include "support/killed_at_change.h"
#include "support/save_place.h"
#include "support/scoped_env.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::HeldBuildLock;
using testing::place_standin_game;
using testing::FileSizeLimit;
using testing::folder_tree;
using testing::killed_at_change;
using testing::run_to_change;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

const GameRunningTest not_running = [] { return false; };

std::string other_place(const std::string& place) { return place == "install" ? "appdata" : "install"; }

// A new game of the install folder set up again, and the files it wrote there.
struct NewGame {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // below the new install folder
};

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
    std::string place_game_ini_names() const { return testing::place_game_ini_names(install.string()); }

    // The game plays on where its game.ini says: one save changed, one new, its
    // settings.ini rewritten.
    void game_writes() {
        const fs::path saves = game_ini_path_value(install.string(), "ORVEX_SAVE").value();
        const fs::path settings = game_ini_path_value(install.string(), "ORVEX_SETTINGS_FILE").value();
        write_file(saves / "slot1" / "a.sav", "a, later");
        write_file(saves / "c.sav", "c");
        write_file(settings, "S=2\n");
    }

    // The player flips a Settings switch, which goes to the place the saved state names.
    void flip_a_settings_switch() {
        ASSERT_TRUE(set_game_full_screen(install.string(), read_state_file().value().saves, true, not_running));
    }

    void play_on() {
        game_writes();
        flip_a_settings_switch();
    }

    // Moves to the other place and back, each leaving the saves whole there.
    void move_both_ways_from(const std::string& live) {
        for (const auto& place : {other_place(live), live}) {
            const auto moved = move(place);
            EXPECT_TRUE(moved) << place << ": " << moved.error();
            if (!moved) return;
            expect_saves_only_in(place);
        }
    }

    // Once a left move is settled: a Settings switch reaches the saves the game
    // wrote, which are all in `live`, and moves either way work.
    void expect_settled_in(const std::string& live) {
        flip_a_settings_switch();
        expect_saves_only_in(live);
        move_both_ways_from(live);
    }

    // The move to `to`, from the saves in the other place and what `prepare` adds,
    // killed at each of its changes in turn; `then` runs after each kill that
    // leaves the move's record and answers whether that point is one of the case's.
    // The count of those points.
    int after_each_left_move(const std::string& to, const std::function<void()>& prepare,
                             const std::function<bool()>& then) {
        int left = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("to " + to + ", killed at change " + std::to_string(n));
            start_with_saves_in(other_place(to), false);
            prepare();
            if (!killed_at_change(n, [&] { (void)move(to); })) return left;
            if (fs::exists(save_move_path()) && then()) ++left;
            if (HasFailure()) return left;
        }
    }

    // The files of a place's save folder and its settings.ini as text, a line
    // each; empty when it holds none.
    std::string saves_tree(const std::string& place) const {
        const SaveLocations saves = where(place);
        std::string files;
        std::istringstream tree(folder_tree(saves.save_dir));
        for (std::string line; std::getline(tree, line);)
            if (!line.ends_with("/")) files += line + "\n";
        if (fs::exists(saves.settings_file)) files += "settings.ini: " + read_file(saves.settings_file);
        return files;
    }

    // Moves from `live` to the other place and back: each takes the saves there
    // whole, leaves nothing behind, and game.ini and the state follow.
    void expect_moves_carry_the_saves_of(const std::string& live) {
        const std::string saves = saves_tree(live);
        for (const auto& place : {other_place(live), live}) {
            const auto moved = move(place);
            ASSERT_TRUE(moved) << place << ": " << moved.error();
            EXPECT_EQ(saves_tree(place), saves) << place;
            EXPECT_EQ(saves_tree(other_place(place)), "") << place;
            EXPECT_EQ(place_game_ini_names(), place);
            EXPECT_EQ(read_state_file().value().saves, place);
        }
    }

    // The player deletes the install folder, its saves with it, and sets it up
    // again at the same path with the saves in the game folder, the new game
    // writing `files` there; the saved state follows.
    void set_up_the_install_again(const std::vector<std::pair<std::string, std::string>>& files) {
        fs::remove_all(install);
        fs::create_directories(install / "save");
        write_file(game_ini, "ORVEX_TITLE=x\nORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n");
        write_file(install / "work" / "build" / "orvex", "the game");
        for (const auto& [path, bytes] : files) write_file(install / path, bytes);
        State state = read_state_file().value();
        state.saves = "install";
        EXPECT_TRUE(save_state(state));
    }

    // A move to `to` killed at each change that leaves its record, the game writing
    // there when its game.ini names the data folder (elsewhere its writes go with
    // the install folder); then the install folder set up again by `new_game`
    // (with the inode numbers of its old folders, where asked) and the next start.
    // That deletes nothing of either place and leaves no record, and game.ini
    // and Settings name the same place; `then` is told what the data folder and
    // the new install held before. The count of those points.
    int after_each_move_left_before_the_install_was_set_up_again(
        const std::string& to, const NewGame& new_game,
        const std::function<void(const std::string& left_in_data, const std::string& new_install)>& then,
        bool inodes_back = false) {
        return after_each_left_move(to, [] {}, [&] {
            if (place_game_ini_names() == "appdata") game_writes();
            set_up_the_install_again(new_game.files);
            if (inodes_back) give_the_install_its_inodes_back();
            const std::string left_in_data = saves_tree("appdata");
            const std::string new_install = saves_tree("install");

            const auto started = load_state(app, not_running);
            EXPECT_EQ(started.value().saves, place_game_ini_names());
            EXPECT_NE(place_game_ini_names(), "");
            EXPECT_EQ(saves_tree("appdata"), left_in_data);
            EXPECT_EQ(saves_tree("install"), new_install);
            EXPECT_FALSE(fs::exists(save_move_path()));
            then(left_in_data, new_install);
            return true;
        });
    }

    // The folders the left move's record notes, each changed by `change` with its
    // place and path, and the record written again.
    void renote_folders(const std::function<void(const std::string& place, FolderIdentity& noted,
                                                 const fs::path& folder)>& change) {
        SaveMove left = read_save_move().value();
        for (auto [place, folders] : {std::pair{left.from, &left.from_folders}, std::pair{left.to, &left.to_folders}}) {
            const SaveLocations at = where(place);
            if (folders->settings) change(place, *folders->settings, fs::path(at.settings_file).parent_path());
            for (auto& [below, noted] : folders->saves)
                change(place, noted, below.empty() ? fs::path(at.save_dir) : fs::path(at.save_dir) / below);
        }
        ASSERT_TRUE(write_save_move(left));
    }

    // The install folder set up again got the inode numbers of the folders noted
    // there back, as a file system often gives them: each of those folders is, by
    // device and inode, the folder of its path now.
    void give_the_install_its_inodes_back() {
        renote_folders([&](const std::string& place, FolderIdentity& noted, const fs::path& folder) {
            const auto now = folder_identity(folder.string(), LastLink::followed);
            if (place == "install" && now) {
                noted.device = now->device;
                noted.inode = now->inode;
            }
        });
    }

    // `place`'s drive mounted again, on another device number: its folders are
    // the ones noted but for that.
    void mount_again_on_another_device(const std::string& place) {
        renote_folders([&](const std::string& noted_place, FolderIdentity& noted, const fs::path&) {
            if (noted_place == place) noted.device += 1;
        });
    }

    // `place`'s folder copied away and back, as a restore from a backup does: the
    // same files, in new folders.
    void copy_away_and_back(const std::string& place) {
        const fs::path folder = place == "install" ? install : fs::path(where(place).settings_file).parent_path();
        const fs::path away = root / "copied-away";
        fs::remove_all(away);
        fs::copy(folder, away, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove_all(folder);
        fs::rename(away, folder);
    }

    // The player puts last week's backup of `place` back over it, the install
    // folder's game.ini files with it (`game_ini_then`, naming `place`), as
    // `cp -a backup/. folder/` does: the same folders, each save and settings.ini
    // holding the older bytes it had then, written then.
    void put_back_last_weeks_backup(const std::string& place, const std::string& game_ini_then) {
        const SaveLocations saves = where(place);
        const std::pair<fs::path, std::string> backup[] = {
            {fs::path(saves.save_dir) / "slot1" / "a.sav", "a, last week"},
            {fs::path(saves.save_dir) / "slot2" / "b.sav", "b, last week"},
            {saves.settings_file, "S=0\n"},
            {game_ini, game_ini_then},
            {previous_ini, game_ini_then},
        };
        const auto last_week = fs::file_time_type::clock::now() - std::chrono::days(7);
        for (const auto& [file, bytes] : backup) {
            write_file(file, bytes);
            fs::last_write_time(file, last_week);
        }
    }

    // The files of both places, a line each, as `saves_tree` shows them.
    std::set<std::string> files_of_both_places() const {
        std::set<std::string> files;
        std::istringstream lines(saves_tree("install") + saves_tree("appdata"));
        for (std::string line; std::getline(lines, line);) files.insert(line);
        return files;
    }

    // The next start keeps the game in `live` with what it holds there, Settings
    // shows it, and the other place and the move's record are gone.
    void expect_the_next_start_keeps_only(const std::string& live) {
        const std::string newest = saves_tree(live);
        EXPECT_EQ(load_state(app, not_running).value().saves, live);
        EXPECT_EQ(place_game_ini_names(), live);
        EXPECT_EQ(saves_tree(live), newest);
        EXPECT_EQ(saves_tree(other_place(live)), "");
        EXPECT_FALSE(fs::exists(save_move_path()));
    }

    // The first move from the install folder to the data folder, killed once the
    // copies are whole (settings.ini's too), that leaves its record with game.ini naming the data
    // folder or not, as asked.
    void leave_a_move_to_the_data_folder(bool game_ini_names_the_new_place) {
        // The same change each time: once found, it is killed at again.
        int& found = first_kill_leaving[game_ini_names_the_new_place];
        for (int n = std::max(found, 1);; ++n) {
            start_with_saves_in("install", false);
            ASSERT_TRUE(killed_at_change(n, [&] { (void)move("appdata"); }));
            const SaveLocations copies = where("appdata");
            if (fs::exists(save_move_path()) && fs::exists(fs::path(copies.save_dir) / "slot1" / "a.sav") &&
                fs::exists(copies.settings_file) &&
                (place_game_ini_names() == "appdata") == game_ini_names_the_new_place) {
                found = n;
                return;
            }
        }
    }
    std::map<bool, int> first_kill_leaving;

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
        if (fs::exists(previous_ini)) EXPECT_EQ(read_file(previous_ini), read_file(game_ini));
        std::error_code error;
        EXPECT_TRUE(!fs::exists(other.save_dir) || fs::is_empty(other.save_dir, error)) << other.save_dir;
        EXPECT_FALSE(fs::exists(other.settings_file));
        EXPECT_FALSE(fs::exists(save_move_path()));
        for (const auto& folder : {root.path(), elsewhere})
            for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
                EXPECT_EQ(it->path().filename().string().find(".moving"), std::string::npos) << it->path();
    }
};

// The sweeps of a move killed at every change, a test for each way: to the data
// folder and back into the install folder.
struct SettleSaveMoveEachWay : SettleSaveMove, ::testing::WithParamInterface<std::string> {
    const std::string to = GetParam();
};
INSTANTIATE_TEST_SUITE_P(To, SettleSaveMoveEachWay, ::testing::Values("appdata", "install"),
                         [](const auto& way) { return way.param; });

// The launcher killed for real at every file change of a move, both ways. Then
// the next start settles the move before the page reads where the saves are, or
// the next try of the same move settles it and answers; the game plays on where
// its game.ini says. No save's newest bytes are lost, the state names the place
// the game reads, and moves either way succeed after.
TEST_P(SettleSaveMoveEachWay, AMoveKilledAtEveryChangeIsSettled) {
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
        if (c.to != to) continue;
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
                    const auto state = load_state(app, not_running);
                    live = place_game_ini_names();
                    EXPECT_EQ(state.value().saves, live);
                } else {
                    const auto retried = move(c.to);
                    EXPECT_TRUE(retried) << retried.error();
                    if (!retried) continue;
                    live = c.to;
                }
                game_writes();
                expect_settled_in(live);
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
            (void)load_state(app, not_running);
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
        EXPECT_EQ(settle_save_move(app, not_running).error(), "A build is running. Move the saves when it has finished.");
        EXPECT_EQ(load_state(app, not_running).value().saves, "install");
        EXPECT_EQ(read_file(save_move_path()), record);
    }
    const auto settled = settle_save_move(app, not_running);
    ASSERT_TRUE(settled) << settled.error();
    ASSERT_TRUE(*settled);
    EXPECT_FALSE((*settled)->finished);
    EXPECT_FALSE(fs::exists(save_move_path()));
    EXPECT_EQ(read_file(install / "save" / "slot1" / "a.sav"), "a");
}

// Where the install folder is when a start cannot see it: the player renamed it,
// or its drive is not mounted yet and an empty mount point stands in its place.
struct Absence {
    const char* name;
    bool mount_point_left;
};

// A move killed at any change that leaves its record, both ways; the game plays
// on where its game.ini says; then a start comes while the install folder is
// away. Without the game.ini the game reads, nothing tells where the saves live:
// the start leaves the record and both places as they are. Once the folder is
// back, the next start settles the move by it.
TEST_P(SettleSaveMoveEachWay, AMoveLeftWhileTheInstallFolderIsAwayWaitsForIt) {
    const Absence absences[] = {{"renamed", false}, {"a mount point left empty", true}};
    const fs::path away = root / "install-away";
    for (const auto& absence : absences) {
        SCOPED_TRACE(absence.name);
        const int left = after_each_left_move(to, [&] { fs::remove_all(away); }, [&] {
            game_writes();
            fs::rename(install, away);
            if (absence.mount_point_left) fs::create_directories(install);
            const std::string before = folder_tree(root.path());
            (void)load_state(app, not_running);
            EXPECT_EQ(folder_tree(root.path()), before);
            EXPECT_EQ(move(to).error(), "The saves' last move was stopped part-way and can't be settled yet: " +
                                            (install / "work/build/game.ini").string() + " isn't there.");
            EXPECT_EQ(folder_tree(root.path()), before);

            fs::remove_all(install);
            fs::rename(away, install);
            const std::string live = place_game_ini_names();
            EXPECT_EQ(load_state(app, not_running).value().saves, live);
            expect_settled_in(live);
            return true;
        });
        EXPECT_GT(left, 15) << to;
    }
}

// The same with a previous build kept: the rebuild that follows a killed move
// loses work/build's files. The game a start puts back is the previous build,
// whose game.ini the move pointed first, so that game.ini tells where the saves are.
TEST_F(SettleSaveMove, AMoveLeftBesideAPreviousBuildIsSettledByItsGameIni) {
    for (const std::string to : {"appdata", "install"}) {
        const auto keep_a_previous_build = [&] { write_file(install / "work" / "previous" / "build" / "orvex", "the game"); };
        const int left = after_each_left_move(to, keep_a_previous_build, [&] {
            // Killed between the two game.ini renames, the game read the place the
            // lost one named, which nothing tells any more: not part of this case.
            if (read_file(previous_ini) != read_file(game_ini)) return false;
            game_writes();
            const std::string live = place_game_ini_names();
            fs::remove_all(install / "work" / "build");
            fs::create_directories(install / "work" / "build");

            EXPECT_EQ(load_state(app, not_running).value().saves, live);
            EXPECT_EQ(read_file(install / "work" / "build" / "orvex"), "the game");
            EXPECT_FALSE(fs::exists(install / "work" / "previous"));
            EXPECT_EQ(place_game_ini_names(), live);
            expect_settled_in(live);
            return true;
        });
        EXPECT_GT(left, 15) << to;
    }
}

// A launcher held at every change of its move (a slow disk) while a second one
// starts with the same home: the second leaves the first one's record and both
// places alone, and refuses a move of its own; the first then ends its move as
// it would have, and the game plays on there.
TEST_F(SettleSaveMove, ASecondLauncherLeavesAMoveUnderWayAlone) {
    for (const std::string to : {"appdata", "install"}) {
        int held_with_record = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("to " + to + ", held at change " + std::to_string(n));
            start_with_saves_in(other_place(to), false);
            bool held = false;
            const auto second_launcher = [&] {
                held = true;
                if (!fs::exists(save_move_path())) return;
                ++held_with_record;
                const std::string before = folder_tree(root.path());
                EXPECT_EQ(load_state(app, not_running).value().saves, place_game_ini_names());
                EXPECT_EQ(move(to).error(), other_launcher_at_work);
                EXPECT_EQ(move(other_place(to)).error(), other_launcher_at_work);
                EXPECT_EQ(folder_tree(root.path()), before);
            };
            const auto first = run_to_change([&] { ::_exit(move(to) ? 0 : 1); }, n, second_launcher);
            ASSERT_EQ(first.fault, "");
            EXPECT_EQ(first.exit_code, 0);
            play_on();
            expect_saves_only_in(to);
            if (HasFailure() || !held) break;
        }
        EXPECT_GT(held_with_record, 15) << to;
    }
}

// A start with the data folder's disk full cannot settle a move that game.ini
// names the new place of: Settings still shows the place game.ini names, and a
// move asked for meanwhile says why it can't be made. Once there is room, the
// next start settles it.
TEST_F(SettleSaveMove, AMoveThatCannotBeSettledYetShowsWhereTheGameReads) {
    for (const std::string to : {"appdata", "install"}) {
        SCOPED_TRACE("to " + to);
        for (int n = 1;; ++n) {
            start_with_saves_in(other_place(to), false);
            ASSERT_TRUE(killed_at_change(n, [&] { (void)move(to); }));
            if (fs::exists(save_move_path()) && place_game_ini_names() == to) break;
        }
        game_writes();
        const std::string record = read_file(save_move_path());
        {
            FileSizeLimit full(16);
            EXPECT_EQ(load_state(app, not_running).value().saves, to);
            const std::string why = "The saves' last move was stopped part-way and can't be settled yet: ";
            for (const auto& place : {to, other_place(to)}) {
                const auto refused = move(place);
                EXPECT_EQ(refused.error().substr(0, why.size()), why) << refused.error();
            }
        }
        EXPECT_EQ(read_state_file().value().saves, other_place(to));
        EXPECT_EQ(read_file(save_move_path()), record);

        EXPECT_EQ(load_state(app, not_running).value().saves, to);
        expect_settled_in(to);
    }
}

// Settling deletes only copies: what the move copied and nothing the game or the
// player put there since. Taken back, the new place keeps a save of its own and
// a copy written over since; finished, the old place keeps a save the game wrote
// after the copy and one that was never copied. A copy the game has written over
// in the new place no longer keeps its original in the old one.
TEST_F(SettleSaveMove, OnlyCopiesAreDeleted) {
    struct Case {
        const char* name;
        bool game_ini_names_the_new_place;
    };
    for (const Case c : {Case{"taken back", false}, Case{"finished", true}}) {
        SCOPED_TRACE(c.name);
        const SaveLocations from = where("install"), to = where("appdata");
        leave_a_move_to_the_data_folder(c.game_ini_names_the_new_place);
        const SaveLocations& kept = c.game_ini_names_the_new_place ? from : to;
        write_file(fs::path(kept.save_dir) / "slot2" / "b.sav", "b, other");
        write_file(fs::path(kept.save_dir) / "x.sav", "x");
        if (c.game_ini_names_the_new_place) write_file(fs::path(to.save_dir) / "slot1" / "a.sav", "a, later");
        const std::string live_before = folder_tree(c.game_ini_names_the_new_place ? to.save_dir : from.save_dir);
        // The state names the other place, as a page that showed it meanwhile saves it.
        const std::string live = c.game_ini_names_the_new_place ? "appdata" : "install";
        State state = read_state_file().value();
        state.saves = other_place(live);
        ASSERT_TRUE(save_state(state));

        const auto settled = settle_save_move(app, not_running);
        ASSERT_TRUE(settled) << settled.error();
        EXPECT_EQ(read_state_file().value().saves, live);
        EXPECT_EQ(folder_tree(kept.save_dir), "slot2/\nslot2/b.sav: b, other\nx.sav: x\n");
        EXPECT_FALSE(fs::exists(kept.settings_file));
        EXPECT_EQ(folder_tree(c.game_ini_names_the_new_place ? to.save_dir : from.save_dir), live_before);
        EXPECT_EQ(read_file((c.game_ini_names_the_new_place ? to : from).settings_file), "S=1\n");
    }
}

// A save or settings.ini that is not where the game reads (the player deleted it
// there) is the only one left: settling keeps it in the other place, whatever its
// bytes, and deletes only the copies of what stays where the game reads.
TEST_F(SettleSaveMove, NothingIsDeletedWithoutAFileOfItsNameWhereTheGameReads) {
    for (const bool finishing : {false, true}) {
        SCOPED_TRACE(finishing ? "finished" : "taken back");
        leave_a_move_to_the_data_folder(finishing);
        const SaveLocations live = where(finishing ? "appdata" : "install");
        const SaveLocations other = where(finishing ? "install" : "appdata");
        fs::remove(fs::path(live.save_dir) / "slot1" / "a.sav");
        fs::remove(live.settings_file);

        const auto settled = settle_save_move(app, not_running);
        ASSERT_TRUE(settled) << settled.error();
        EXPECT_EQ(folder_tree(other.save_dir), "slot1/\nslot1/a.sav: a\n");
        EXPECT_EQ(read_file(other.settings_file), "S=1\n");
        EXPECT_EQ(folder_tree(live.save_dir), "slot1/\nslot2/\nslot2/b.sav: b\n");
        EXPECT_EQ(place_game_ini_names(), finishing ? "appdata" : "install");
    }
}

// A move killed at any change that leaves its record, both ways, the game writing
// there when its game.ini names the data folder (elsewhere its writes go with the
// install folder). Then the player deletes the install folder, its saves with it,
// and sets it up again at the same path with the saves in the game folder: the
// new game.ini names an empty save folder, where the new install's game, finding
// no saves, may write its own under a moved name or another. None of those is
// the move's. What the data folder holds is all the player has left: the next
// start deletes none of it and none of the new game's files, and game.ini and
// Settings name the data folder when it holds any of what the move was moving.
TEST_P(SettleSaveMoveEachWay, AMoveLeftBeforeTheInstallFolderWasSetUpAgainKeepsEverySaveLeft) {
    const NewGame new_games[] = {
        {"the new game wrote nothing", {}},
        {"the new game wrote a save of a moved name", {{"save/slot1/a.sav", "a, new game"}}},
        {"the new game wrote settings.ini alone", {{"settings.ini", "S=new game\n"}}},
        {"the new game wrote a save of another name", {{"save/slot0/s00.sav", "s00"}}},
    };
    for (const auto& new_game : new_games) {
        SCOPED_TRACE(new_game.name);
        const int left = after_each_move_left_before_the_install_was_set_up_again(
            to, new_game, [&](const std::string& left_in_data, const std::string& new_install) {
                const std::string live = left_in_data.empty() ? "install" : "appdata";
                EXPECT_EQ(place_game_ini_names(), live);
                if (new_install.empty() || live == "install") expect_moves_carry_the_saves_of(live);
            });
        EXPECT_GT(left, 15) << to;
    }
}

// The same on a file system that keeps no birth times, where the install folder
// set up again got the inode numbers of its old folders back, so that its folders
// look like the ones the move noted there. Only bytes tell files apart: a new
// game's file of a moved name is no copy of the player's. The next start deletes
// nothing of either place; game.ini and Settings name one place, the data folder
// unless the new install holds a file of a moved name.
TEST_P(SettleSaveMoveEachWay, AMoveLeftBeforeTheInstallFolderWasSetUpAgainWithoutBirthTimesDeletesNothing) {
    ScopedEnv no_birth_times{"ORVEX_TEST_NO_BIRTH_TIMES", "1"};
    // Where the new game wrote none of the moved names, the folders decide nothing.
    const NewGame new_games[] = {
        {"the new game wrote a save of a moved name", {{"save/slot1/a.sav", "a, new game"}}},
        {"the new game wrote settings.ini and a save of another name",
         {{"settings.ini", "S=new game\n"}, {"save/slot0/s00.sav", "s00"}}},
    };
    for (const auto& new_game : new_games) {
        SCOPED_TRACE(new_game.name);
        const int left = after_each_move_left_before_the_install_was_set_up_again(
            to, new_game, [&](const std::string&, const std::string&) {
                const std::string live = place_game_ini_names();
                if (saves_tree(other_place(live)).empty()) expect_moves_carry_the_saves_of(live);
            }, true);
        EXPECT_GT(left, 15) << to;
    }
}

// Once the game reads the new place (the move killed as it emptied the old one,
// or before, the game writing there since), the new place gets new folders: it is
// copied away and back, as a restore from a backup does, or its drive is mounted
// again on another device number. The files in it are the move's all the same:
// the next start keeps the game there with its newest saves, Settings shows it,
// and of the old place only what has the same bytes there goes; an older version
// of a save the game wrote since stays where it was.
TEST_P(SettleSaveMoveEachWay, ANewPlaceGivenNewFoldersKeepsTheGameWithItsNewestSaves) {
    struct NewFolders {
        const char* name;
        std::function<void(const std::string& place)> give;
    };
    const NewFolders ways[] = {
        {"copied away and back", [&](const std::string& place) { copy_away_and_back(place); }},
        {"mounted again on another device", [&](const std::string& place) { mount_again_on_another_device(place); }},
    };
    for (const auto& way : ways) {
        for (const bool game_wrote : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (game_wrote ? ", the game wrote" : ", the game did not write"));
            const std::string from = other_place(to);
            const int left = after_each_left_move(to, [] {}, [&] {
                if (place_game_ini_names() != to) return false;
                if (game_wrote) game_writes();
                way.give(to);
                const std::string newest = saves_tree(to);

                EXPECT_EQ(load_state(app, not_running).value().saves, to);
                EXPECT_EQ(place_game_ini_names(), to);
                EXPECT_EQ(saves_tree(to), newest);
                const std::string older = saves_tree(from);
                std::istringstream lines(older);
                for (std::string line; std::getline(lines, line);)
                    EXPECT_TRUE(game_wrote && (line == "slot1/a.sav: a" || line == "settings.ini: S=1"))
                        << line;
                EXPECT_FALSE(fs::exists(save_move_path()));
                if (older.empty()) expect_moves_carry_the_saves_of(to);
                return true;
            });
            EXPECT_GT(left, 5) << to;
        }
    }
}

// The case a copy the game has written over is for: a move killed once game.ini
// names the new place, both ways, and the game rewrites there some or every save
// and settings.ini, in place or written aside and renamed over the copy. The
// next start finishes the move: the new place holds the newest bytes, which the
// game and Settings are sent to, and the old place is empty.
TEST_P(SettleSaveMoveEachWay, AMoveLeftOnceTheGameReadsTheNewPlaceFinishesOverWhatTheGameRewrote) {
    struct Rewrite {
        const char* name;
        bool every_file;
        bool aside;
    };
    const Rewrite rewrites[] = {
        {"one save, in place", false, false},
        {"every save and settings.ini, in place", true, false},
        {"every save and settings.ini, written aside and renamed", true, true},
    };
    const auto rewrite = [](const fs::path& file, const std::string& bytes, bool aside) {
        if (!aside) return write_file(file, bytes);
        write_file(file.string() + ".new", bytes);
        fs::rename(file.string() + ".new", file);
    };
    for (const auto& r : rewrites) {
        SCOPED_TRACE(std::string(r.name) + ", to " + to);
        const int left = after_each_left_move(to, [] {}, [&] {
            if (place_game_ini_names() != to) return false;
            const SaveLocations kept = where(to);
            rewrite(fs::path(kept.save_dir) / "slot1" / "a.sav", "a, rewritten", r.aside);
            if (r.every_file) {
                rewrite(fs::path(kept.save_dir) / "slot2" / "b.sav", "b, rewritten", r.aside);
                rewrite(kept.settings_file, "S=rewritten\n", r.aside);
            }
            expect_the_next_start_keeps_only(to);
            expect_moves_carry_the_saves_of(to);
            return true;
        });
        EXPECT_GT(left, 5) << to;
    }
}

// A move killed at any change that leaves its record, both ways, the game then
// writing its newest in the new place or not; then the player puts last week's
// backup of the old place back over it, with the game.ini of then. What was put
// back is older than the move's copies and the game's writes: the next start
// deletes none of what either place held, Settings shows where the game reads,
// and the next move to the other place names the folder holding the rest.
TEST_P(SettleSaveMoveEachWay, AnOlderFilePutBackCostsNoNewerSave) {
    const std::string from = other_place(to);
    for (const bool game_wrote : {false, true}) {
        SCOPED_TRACE(game_wrote ? "the game wrote its newest in the new place" : "the game did not write");
        std::string game_ini_then;
        const int left = after_each_left_move(to, [&] { game_ini_then = read_file(game_ini); }, [&] {
            SCOPED_TRACE(place_game_ini_names() == to ? "game.ini named the new place" : "game.ini named the old place");
            if (game_wrote) {
                if (place_game_ini_names() != to) return false;
                game_writes();
            }
            put_back_last_weeks_backup(from, game_ini_then);
            const auto had = files_of_both_places();

            const auto started = load_state(app, not_running);
            EXPECT_EQ(started.value().saves, place_game_ini_names());
            EXPECT_FALSE(fs::exists(save_move_path()));
            const auto has = files_of_both_places();
            for (const auto& file : had) EXPECT_TRUE(has.contains(file)) << "lost " << file;
            const std::string other = other_place(place_game_ini_names());
            if (!saves_tree(other).empty()) {
                EXPECT_EQ(move(other).error(), "There are already saves in " +
                                                   fs::path(where(other).settings_file).parent_path().string() +
                                                   ". Move or delete them first.");
            }
            return true;
        });
        EXPECT_GT(left, game_wrote ? 5 : 15) << to;
    }
}

// A move killed at any change that leaves its record, both ways, on either side
// of game.ini's rename; the game then rewrites every save and settings.ini where
// its game.ini says. Those writes are newer than the move's copies and originals:
// the next start keeps the game there with them and empties the other place.
TEST_P(SettleSaveMoveEachWay, TheGamesNewerWritesStillTidyTheOtherPlace) {
    const int left = after_each_left_move(to, [] {}, [&] {
        const std::string live = place_game_ini_names();
        const SaveLocations read = where(live);
        write_file(fs::path(read.save_dir) / "slot1" / "a.sav", "a, rewritten");
        write_file(fs::path(read.save_dir) / "slot2" / "b.sav", "b, rewritten");
        write_file(read.settings_file, "S=rewritten\n");
        expect_the_next_start_keeps_only(live);
        return true;
    });
    EXPECT_GT(left, 15) << to;
}

// A link, or a second name of the same file, where the game reads is no copy: a
// move left part-way, then the player makes the place that is kept reach the
// other place's files (each save a link to its twin, a hard link to it, or the
// save folder a link to the other's). The next start deletes none of the files
// that the links lead to: every save is still in a regular file.
TEST_F(SettleSaveMove, ALinkWhereTheGameReadsKeepsTheFileItLeadsTo) {
    struct Links {
        const char* name;
        std::function<void(const fs::path& kept, const fs::path& other)> make;
    };
    const Links links[] = {
        {"each save a link to the other's", [](const fs::path& kept, const fs::path& other) {
             for (const char* save : {"slot1/a.sav", "slot2/b.sav"}) {
                 fs::remove(kept / save);
                 fs::create_symlink(other / save, kept / save);
             }
         }},
        {"each save a second name of the other's", [](const fs::path& kept, const fs::path& other) {
             for (const char* save : {"slot1/a.sav", "slot2/b.sav"}) {
                 fs::remove(kept / save);
                 fs::create_hard_link(other / save, kept / save);
             }
         }},
        {"the save folder a link to the other's", [](const fs::path& kept, const fs::path& other) {
             fs::remove_all(kept);
             fs::create_directory_symlink(other, kept);
         }},
    };
    for (const auto& l : links) {
        for (const bool finishing : {false, true}) {
            SCOPED_TRACE(std::string(l.name) + (finishing ? ", finished" : ", taken back"));
            leave_a_move_to_the_data_folder(finishing);
            const SaveLocations kept = where(finishing ? "appdata" : "install");
            const SaveLocations other = where(finishing ? "install" : "appdata");
            l.make(kept.save_dir, other.save_dir);

            const auto settled = settle_save_move(app, not_running);
            ASSERT_TRUE(settled) << settled.error();
            EXPECT_EQ(folder_tree(other.save_dir), "slot1/\nslot1/a.sav: a\nslot2/\nslot2/b.sav: b\n");
        }
    }
}

// Something in a save folder that is neither a save nor a folder of saves (a
// link to a folder or to nothing, a FIFO), in either place of a left move, taken
// back or finished: the next start sends the game to the place it keeps and
// leaves the entry as it is, and no save is lost. The next move names the entry;
// once it is out of the way, the move carries every save.
TEST_F(SettleSaveMove, AnOddEntryInEitherPlaceStaysAndTheNextMoveNamesIt) {
    struct Odd {
        const char* name;
        std::function<void(const fs::path& at)> make;
    };
    const Odd odd_entries[] = {
        {"a link to a folder", [&](const fs::path& at) { fs::create_directory_symlink(elsewhere, at); }},
        {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(elsewhere / "missing", at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; }},
    };
    for (const auto& odd : odd_entries) {
        for (const bool finishing : {false, true}) {
            for (const bool in_the_kept_place : {true, false}) {
                SCOPED_TRACE(std::string(odd.name) + (finishing ? ", finished" : ", taken back") +
                             (in_the_kept_place ? ", in the place kept" : ", in the other place"));
                leave_a_move_to_the_data_folder(finishing);
                fs::create_directories(elsewhere);
                const std::string kept = finishing ? "appdata" : "install";
                const std::string holder = in_the_kept_place ? kept : other_place(kept);
                const fs::path entry = fs::path(where(holder).save_dir) / "slot1" / "odd";
                odd.make(entry);

                EXPECT_EQ(load_state(app, not_running).value().saves, kept);
                EXPECT_EQ(place_game_ini_names(), kept);
                const fs::path kept_saves = where(kept).save_dir;
                EXPECT_EQ(read_file(kept_saves / "slot1" / "a.sav"), "a");
                EXPECT_EQ(read_file(kept_saves / "slot2" / "b.sav"), "b");
                EXPECT_EQ(read_file(where(kept).settings_file), "S=1\n");
                EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));
                EXPECT_FALSE(fs::exists(save_move_path()));

                const auto refused = move(other_place(kept));
                ASSERT_FALSE(refused);
                EXPECT_EQ(refused.error().find("The saves can't be moved while " + entry.string() + " is "), 0u)
                    << refused.error();
                fs::remove(entry);
                const auto moved = move(other_place(kept));
                ASSERT_TRUE(moved) << moved.error();
                EXPECT_EQ(saves_tree(other_place(kept)), "slot1/a.sav: a\nslot2/b.sav: b\nsettings.ini: S=1\n");
                EXPECT_EQ(saves_tree(kept), "");
            }
        }
    }
}

// A move killed at any change that leaves its record, both ways; then the player
// renames the install folder and finds it again at its new path. The record is of
// a folder the launcher no longer uses: the next start drops it and deletes or
// changes no save, Settings shows where the game reads, and moves either way go
// through over the copies the move left.
TEST_F(SettleSaveMove, AMoveLeftInAFolderSinceRenamedIsDropped) {
    const fs::path before = root / "before-renaming";
    for (const std::string to : {"appdata", "install"}) {
        int left = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("to " + to + ", killed at change " + std::to_string(n));
            start_with_saves_in(other_place(to), false);
            fs::remove_all(before);
            fs::rename(install, before);
            State state = read_state_file().value();
            state.install = before.string();
            ASSERT_TRUE(save_state(state));
            if (!killed_at_change(n, [&] { (void)move_saves(app, before.string(), to, not_running); })) break;
            if (!fs::exists(save_move_path())) continue;
            ++left;

            fs::rename(before, install);
            const auto found = adopt_install_folder(install.string());
            ASSERT_TRUE(found) << found.error();
            ASSERT_EQ(found->install, install.string());
            const std::string install_tree = folder_tree(install), data_tree = folder_tree(root / "xdg");
            const std::string live = place_game_ini_names();
            EXPECT_EQ(found->saves, live);
            EXPECT_EQ(load_state(app, not_running).value().saves, live);
            EXPECT_FALSE(fs::exists(save_move_path()));
            EXPECT_EQ(folder_tree(install), install_tree);
            EXPECT_EQ(folder_tree(root / "xdg"), data_tree);
            expect_moves_carry_the_saves_of(live);
            if (HasFailure()) break;
        }
        EXPECT_GT(left, 15) << to;
    }
}

// A start or a try while the game runs leaves a left move's record and both
// places alone, Settings showing where the game reads; the game may be writing in
// either. Once it is closed, the next start settles the move.
TEST_F(SettleSaveMove, AMoveLeftWhileTheGameRunsWaitsForItToClose) {
    const GameRunningTest running = [] { return true; };
    for (const std::string to : {"appdata", "install"}) {
        const int left = after_each_left_move(to, [] {}, [&] {
            game_writes();
            const std::string live = place_game_ini_names();
            const std::string before = folder_tree(root.path());
            EXPECT_EQ(load_state(app, running).value().saves, live);
            EXPECT_EQ(move_saves(app, install.string(), to, running).error(), "Close the game first.");
            EXPECT_EQ(folder_tree(root.path()), before);

            EXPECT_EQ(load_state(app, not_running).value().saves, live);
            expect_settled_in(live);
            return true;
        });
        EXPECT_GT(left, 15) << to;
    }
}

// Play in a second launcher window while the first one is held at each change of
// a move: the game is not started beside it. Once the move is done, Play starts
// the game, which finds its saves where the move put them.
TEST_F(SettleSaveMove, PlayIsRefusedWhileAnotherLauncherMovesTheSaves) {
    PlayArgs args;
    args.install = install.string();
    args.onPlay = "keep";
    const fs::path game = install / "work" / "build" / "orvex";
    int refused = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("held at change " + std::to_string(n));
        start_with_saves_in("install", false);
        place_standin_game(game, "exit 0\n");
        bool reached = false;
        const auto second_window = [&] {
            reached = true;
            if (!fs::exists(save_move_path())) return;  // the lock may not be taken yet
            ++refused;
            EXPECT_EQ(play(app, args).error(),
                      "Another launcher window is moving the saves or uninstalling the game. Play when it has finished.");
            EXPECT_FALSE(fs::exists(game.parent_path() / "orvex.started"));
        };
        const auto first = run_to_change([&] { ::_exit(move("appdata") ? 0 : 1); }, n, second_window);
        ASSERT_EQ(first.fault, "");
        EXPECT_EQ(first.exit_code, 0);
        if (HasFailure() || !reached) break;
    }
    EXPECT_GT(refused, 15);

    const size_t events = app.events().size();
    ASSERT_TRUE(play(app, args));
    for (int i = 0; i < 3000 && app.events().size() == events; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(game.parent_path() / "orvex.started"));
    EXPECT_EQ(place_game_ini_names(), "appdata");
}

}  // namespace
}  // namespace orvex
