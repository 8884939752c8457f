#include "ready/save_moves.h"

#include "ready/built_game.h"
#include "ready/game_ini_saves.h"
#include "ready/save_copies.h"
#include "ready/state_files.h"
#include "support/killed_at_change.h"
#include "support/fake_app.h"
#include "support/folder_tree.h"
#include "support/held_build_lock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::HeldBuildLock;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

const GameRunningTest not_running = [] { return false; };

struct MoveSaves : ::testing::Test {
    TempDir root;
    ScopedEnv xdg{"XDG_DATA_HOME", (root / "xdg").string()};
    // Beside the state file lies the record of a move in progress.
    ScopedEnv state_file{"ORVEX_LAUNCHER_STATE", (root / "state" / "launcher.json").string()};
    const fs::path install = root / "install";
    const fs::path data = root / "xdg" / "ORVEXRecomp";
    const fs::path game_ini = install / "work" / "build" / "game.ini";
    FakeApp app;

    Status move(const std::string& to) { return move_saves(app, install.string(), to, not_running); }

    // The lock beside the state file stays once a move has made it: the trees a
    // case compares before and after hold it from the start.
    void SetUp() override { write_file(root / "state" / "records.lock", ""); }

    // Two saves and settings.ini in the install folder, game.ini naming them, and
    // nothing else: where each case of a table begins.
    void start_with_saves_in_install() {
        fs::remove_all(root / "xdg");
        fs::remove_all(install);
        write_file(install / "save" / "slot1" / "a.sav", "a");
        write_file(install / "save" / "slot2" / "b.sav", "b");
        write_file(install / "settings.ini", "S=1\n");
        write_file(game_ini, "ORVEX_SAVE=../../save\n");
    }
};

TEST_F(MoveSaves, BothWaysNothingLost) {
    write_file(install / "save" / "slot1" / "a.sav", "slot one");
    write_file(install / "save" / "b.sav", "bee");
    write_file(install / "settings.ini", "ORVEX_WINDOW=windowed\n");
    write_file(game_ini, "ORVEX_TITLE=x\r\nORVEX_SAVE=../../save\r\nORVEX_LOG_DIR=../../logs\r\n"
                         "ORVEX_SETTINGS_FILE=../../settings.ini\r\nORVEX_SAVE=again");

    ASSERT_TRUE(move("appdata"));
    EXPECT_EQ(read_file(data / "save" / "slot1" / "a.sav"), "slot one");
    EXPECT_EQ(read_file(data / "save" / "b.sav"), "bee");
    EXPECT_EQ(read_file(data / "settings.ini"), "ORVEX_WINDOW=windowed\n");
    EXPECT_FALSE(fs::exists(install / "save"));
    EXPECT_FALSE(fs::exists(install / "settings.ini"));
    const std::string save = (data / "save").string(), settings = (data / "settings.ini").string();
    // Only the lines of the two keys change; every other byte stays as it was.
    EXPECT_EQ(read_file(game_ini), "ORVEX_TITLE=x\r\nORVEX_SAVE=" + save + "\nORVEX_LOG_DIR=../../logs\r\n"
                                   "ORVEX_SETTINGS_FILE=" + settings + "\nORVEX_SAVE=" + save + "\n");

    ASSERT_TRUE(move("install"));
    EXPECT_EQ(read_file(install / "save" / "slot1" / "a.sav"), "slot one");
    EXPECT_EQ(read_file(install / "settings.ini"), "ORVEX_WINDOW=windowed\n");
    EXPECT_FALSE(fs::exists(data / "save"));
    EXPECT_FALSE(fs::exists(data / "settings.ini"));
    EXPECT_EQ(read_file(game_ini), "ORVEX_TITLE=x\r\nORVEX_SAVE=../../save\nORVEX_LOG_DIR=../../logs\r\n"
                                   "ORVEX_SETTINGS_FILE=../../settings.ini\nORVEX_SAVE=../../save\n");
}

TEST_F(MoveSaves, RefusedWhenTheTargetHoldsSaves) {
    write_file(install / "save" / "mine.sav", "mine");
    write_file(data / "save" / "other.sav", "other");
    EXPECT_EQ(move("appdata").error(),
              "There are already saves in " + data.string() + ". Move or delete them first.");
    EXPECT_EQ(read_file(install / "save" / "mine.sav"), "mine");
    EXPECT_EQ(read_file(data / "save" / "other.sav"), "other");

    // The other way round, the install folder is named.
    EXPECT_EQ(move("install").error(),
              "There are already saves in " + install.string() + ". Move or delete them first.");

    // A settings.ini alone in the target is enough.
    fs::remove_all(data / "save");
    write_file(data / "settings.ini", "X=1\n");
    EXPECT_FALSE(move("appdata"));
    EXPECT_EQ(read_file(data / "settings.ini"), "X=1\n");
    EXPECT_EQ(read_file(install / "save" / "mine.sav"), "mine");
}

TEST_F(MoveSaves, ChecksInOrder) {
    EXPECT_EQ(move_saves(app, install.string(), "Install", [] { return true; }).error(), "unknown place");
    EXPECT_EQ(move_saves(app, install.string(), "", not_running).error(), "unknown place");
    EXPECT_EQ(move_saves(app, install.string(), "install", [] { return true; }).error(), "Close the game first.");
}

TEST_F(MoveSaves, NoSourceSavesStillMovesThePlace) {
    fs::create_directories(data / "save");  // an empty target folder is no obstacle
    write_file(game_ini, "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n");
    ASSERT_TRUE(move("appdata"));
    EXPECT_TRUE(fs::is_directory(data / "save"));
    EXPECT_TRUE(fs::is_empty(data / "save"));
    EXPECT_EQ(read_file(game_ini), "ORVEX_SAVE=" + (data / "save").string() + "\nORVEX_SETTINGS_FILE=" +
                                       (data / "settings.ini").string() + "\n");

    // Without game.ini the move still succeeds and the old place is emptied.
    fs::remove(game_ini);
    ASSERT_TRUE(move("install"));
    EXPECT_TRUE(fs::is_directory(install / "save"));
    EXPECT_FALSE(fs::exists(data / "save"));
}

TEST_F(MoveSaves, FailuresKeepTheSource) {
    write_file(install / "save" / "a.sav", "a");
    write_file(install / "settings.ini", "S=1\n");

    // The data folder cannot be made: it would lie below a regular file.
    write_file(root / "blocker", "");
    {
        ScopedEnv blocked("XDG_DATA_HOME", (root / "blocker").string());
        EXPECT_EQ(move("appdata").error(), "copying the saves: Not a directory (os error 20)");
        fs::remove_all(install / "save");
        EXPECT_EQ(move("appdata").error(), "Not a directory (os error 20)");
        write_file(install / "save" / "a.sav", "a");
    }
    EXPECT_EQ(read_file(install / "save" / "a.sav"), "a");

    // A link at game.ini is not followed: the move is refused before anything is copied.
    fs::create_directories(game_ini.parent_path());
    fs::create_symlink("/proc/version", game_ini);
    EXPECT_EQ(move("appdata").error(), "game.ini: not a regular file");
    EXPECT_EQ(read_file(install / "save" / "a.sav"), "a");
    EXPECT_EQ(read_file(install / "settings.ini"), "S=1\n");
    EXPECT_FALSE(fs::exists(data / "save"));
    EXPECT_FALSE(fs::exists(data / "settings.ini"));
}

const auto& tree = testing::folder_tree;

// Writes beyond `bytes` into any file fail part-way, as they do on a full disk,
// for as long as it lives (the system's text for it differs).
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

const std::string big(256 * 1024, 's');

// A move that fails part-way changes nothing at all, wherever it stops; once the
// cause is gone, the same move succeeds. An empty save folder in the target is
// kept as it was.
TEST_F(MoveSaves, AFailedMoveChangesNothingAndCanBeRetried) {
    struct Case {
        const char* name;
        std::string to;
        std::function<void()> cause;
        std::function<Status()> failing_move;
        std::string error;
        std::function<void()> mend;
    };
    const fs::path holder = root / "holder";  // what a save link points to
    const auto moved_full = [&](const std::string& to) {
        FullDisk full(64 * 1024);
        return move(to);
    };
    const Case cases[] = {
        {"a save that is a link to nothing", "appdata",
         [&] { fs::create_symlink(holder / "gone.sav", install / "save" / "slot2" / "linked.sav"); },
         [&] { return move("appdata"); },
         "The saves can't be moved while " + (install / "save" / "slot2" / "linked.sav").string() +
             " is a link to nothing: remove the link.",
         [&] { write_file(holder / "gone.sav", "back"); }},
        {"a full disk while copying a save", "appdata",
         [&] { write_file(install / "save" / "slot2" / "big.sav", big); },
         [&] { return moved_full("appdata"); }, "copying the saves: ", [] {}},
        {"a full disk while copying settings.ini", "appdata",
         [&] { write_file(install / "settings.ini", big); },
         [&] { return moved_full("appdata"); }, "copying settings.ini: ", [] {}},
        {"a full disk while rewriting game.ini, after the previous build's", "appdata",
         [&] {
             write_file(install / "work" / "previous" / "build" / "game.ini", "ORVEX_SAVE=../../save\n");
             write_file(game_ini, "ORVEX_SAVE=../../save\nORVEX_NOTE=" + big + "\n");
         },
         [&] { return moved_full("appdata"); }, "game.ini: ", [] {}},
        {"a full disk while rewriting the previous build's game.ini", "install",
         [&] {
             fs::rename(install / "save", data / "save");
             fs::rename(install / "settings.ini", data / "settings.ini");
             write_file(game_ini, "ORVEX_SAVE=" + (data / "save").string() + "\n");
             write_file(install / "work" / "previous" / "build" / "game.ini",
                        "ORVEX_SAVE=" + (data / "save").string() + "\nORVEX_NOTE=" + big + "\n");
         },
         [&] { return moved_full("install"); },
         (install / "work" / "previous" / "build" / "game.ini").string() + ": ", [] {}},
        {"into an empty save folder in the install folder", "install",
         [&] {
             fs::rename(install / "save", data / "save");
             fs::rename(install / "settings.ini", data / "settings.ini");
             fs::create_directories(install / "save");
             write_file(game_ini, "ORVEX_SAVE=" + (data / "save").string() + "\n");
             write_file(data / "save" / "slot2" / "big.sav", big);
         },
         [&] { return moved_full("install"); }, "copying the saves: ", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        if (c.to == "install") fs::create_directories(data);
        c.cause();

        const std::string before = tree(root.path());
        const auto failed = c.failing_move();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().substr(0, c.error.size()), c.error) << failed.error();
        EXPECT_EQ(tree(root.path()), before);

        c.mend();
        ASSERT_TRUE(move(c.to));
        const fs::path place = c.to == "install" ? install : data;
        EXPECT_EQ(read_file(place / "save" / "slot1" / "a.sav"), "a");
        EXPECT_TRUE(fs::exists(place / "settings.ini"));
        EXPECT_EQ(tree(place).find(".moving"), std::string::npos) << tree(place);
    }
}

// The launcher killed in the middle of copying a save (here by the signal a
// write beyond the size limit brings) leaves nothing that refuses a retry.
TEST_F(MoveSaves, AMoveKilledHalfWayCanBeRetried) {
    write_file(install / "save" / "a.sav", "a");
    write_file(install / "save" / "big.sav", big);
    write_file(game_ini, "ORVEX_SAVE=../../save\n");
    const auto move_until_killed = [&] {
        const rlimit no_core{0, 0};
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::setrlimit(RLIMIT_FSIZE, &small);
        (void)move("appdata");
        std::_Exit(0);
    };
    EXPECT_EXIT(move_until_killed(), ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(read_file(install / "save" / "big.sav"), big);

    ASSERT_TRUE(move("appdata"));
    EXPECT_EQ(read_file(data / "save" / "big.sav"), big);
    EXPECT_EQ(read_file(data / "save" / "a.sav"), "a");
    EXPECT_EQ(tree(data).find(".moving"), std::string::npos) << tree(data);
}

// The launcher killed at every point of a move, both ways: every save stays whole
// in one place or both, and the next try finishes the move. Each write of the
// move is killed for real, by the signal a write beyond the size limit brings
// (the big file decides which write that is). After game.ini only removals are
// left, which write nothing: what a kill there leaves is made from a finished
// move by putting back what was not removed yet, in the order the move removes.
TEST_F(MoveSaves, AMoveKilledAtAnyPointIsFinishedByTheNextTry) {
    enum Kill { while_writing, after_the_move };
    struct Case {
        const char* name;
        std::string to;
        Kill kill;
        std::function<void(const fs::path& saves, const fs::path& settings)> prepare;
        std::function<void(const fs::path& saves, const fs::path& settings)> put_back = {};
    };
    const fs::path elsewhere = root / "elsewhere";
    const fs::path kept = root / "kept";  // the saves as they were, to put back and compare
    const Case cases[] = {
        {"while copying the saves", "appdata", while_writing,
         [&](const fs::path& saves, const fs::path&) { write_file(saves / "big.sav", big); }},
        {"after the saves were renamed in, while copying settings.ini", "appdata", while_writing,
         [&](const fs::path&, const fs::path& settings) { write_file(settings, big); }},
        {"after settings.ini was copied, while rewriting game.ini", "appdata", while_writing,
         [&](const fs::path&, const fs::path&) { write_file(game_ini, "ORVEX_SAVE=../../save\nORVEX_NOTE=" + big); }},
        {"back into the install folder, while rewriting game.ini", "install", while_writing,
         [&](const fs::path&, const fs::path&) {
             write_file(game_ini, "ORVEX_SAVE=" + (data / "save").string() + "\nORVEX_NOTE=" + big);
         }},
        {"into a save folder that is a link, while copying the saves", "appdata", while_writing,
         [&](const fs::path& saves, const fs::path&) {
             write_file(saves / "big.sav", big);
             fs::create_directories(elsewhere);
             fs::create_directories(data);
             fs::create_symlink(elsewhere, data / "save");
         }},
        {"after game.ini was rewritten, before the old place was emptied", "appdata", after_the_move,
         [](const fs::path&, const fs::path&) {},
         [&](const fs::path& saves, const fs::path& settings) {
             fs::copy(kept / "save", saves, fs::copy_options::recursive);
             fs::copy(kept / "settings.ini", settings);
         }},
        {"while removing the old save folder", "appdata", after_the_move,
         [](const fs::path&, const fs::path&) {},
         [&](const fs::path& saves, const fs::path& settings) {
             write_file(saves / "slot2" / "b.sav", "b");
             fs::copy(kept / "settings.ini", settings);
         }},
        {"after the old save folder was removed, before settings.ini", "install", after_the_move,
         [](const fs::path&, const fs::path&) {},
         [&](const fs::path&, const fs::path& settings) { fs::copy(kept / "settings.ini", settings); }},
        {"after the move, before the page recorded the new place", "appdata", after_the_move,
         [](const fs::path&, const fs::path&) {}},
    };
    const auto killed_while_writing = [&](const std::string& to) {
        const rlimit no_core{0, 0};
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::setrlimit(RLIMIT_FSIZE, &small);
        (void)move(to);
        std::_Exit(0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& folder : {root / "xdg", install, elsewhere, kept}) fs::remove_all(folder);
        const bool to_install = c.to == "install";
        const fs::path from_place = to_install ? data : install, to_place = to_install ? install : data;
        const fs::path saves = from_place / "save", settings = from_place / "settings.ini";
        write_file(saves / "slot1" / "a.sav", "a");
        write_file(saves / "slot2" / "b.sav", "b");
        write_file(settings, "S=1\n");
        write_file(game_ini, to_install ? "ORVEX_SAVE=" + (data / "save").string() + "\n" : "ORVEX_SAVE=../../save\n");
        fs::create_directories(to_place);
        c.prepare(saves, settings);
        fs::create_directories(kept);
        fs::copy(saves, kept / "save", fs::copy_options::recursive);
        fs::copy(settings, kept / "settings.ini");

        if (c.kill == while_writing) {
            EXPECT_EXIT(killed_while_writing(c.to), ::testing::KilledBySignal(SIGXFSZ), "");
        } else {
            ASSERT_TRUE(move(c.to));
            if (c.put_back) c.put_back(saves, settings);
        }
        // No save is lost: each is whole in the old place or the new one.
        for (fs::recursive_directory_iterator it(kept), end; it != end; ++it) {
            if (!it->is_regular_file()) continue;
            const fs::path relative = it->path().lexically_relative(kept);
            const std::string whole = read_file(it->path());
            EXPECT_TRUE(read_file(from_place / relative) == whole || read_file(to_place / relative) == whole)
                << relative;
        }

        const auto retried = move(c.to);
        EXPECT_TRUE(retried) << retried.error();
        if (!retried) continue;
        fs::path moved = to_place / "save";
        if (fs::is_symlink(moved)) {
            EXPECT_EQ(fs::read_symlink(moved), elsewhere);
            moved = elsewhere;
        }
        EXPECT_EQ(tree(moved), tree(kept / "save"));
        EXPECT_EQ(read_file(to_place / "settings.ini"), read_file(kept / "settings.ini"));
        EXPECT_FALSE(fs::exists(saves));
        EXPECT_FALSE(fs::exists(settings));
        const std::string save_line = "ORVEX_SAVE=" + (to_install ? "../../save" : (data / "save").string()) + "\n";
        EXPECT_EQ(read_file(game_ini).substr(0, save_line.size()), save_line);
        EXPECT_EQ(tree(root.path()).find(".moving"), std::string::npos) << tree(root.path());
    }
}

// A target holding anything but this move's own copy is refused, and nothing
// anywhere changes: only the same names, sizes and contents count. What is
// neither a file nor a folder is named.
TEST_F(MoveSaves, ATargetWithOtherSavesIsStillRefused) {
    struct Case {
        const char* name;
        std::function<void()> make_target;
        std::string error;
    };
    const std::string already = "There are already saves in " + data.string() + ". Move or delete them first.";
    const Case cases[] = {
        {"a save of the same name and size, other bytes", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             write_file(data / "save" / "slot1" / "a.sav", "A");
         }, already},
        {"one save more", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             write_file(data / "save" / "c.sav", "c");
         }, already},
        {"an empty folder more", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             fs::create_directories(data / "save" / "slot3");
         }, already},
        {"the saves, but another settings.ini", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             write_file(data / "settings.ini", "S=2\n");
         }, already},
        {"a FIFO in place of a save", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             fs::remove(data / "save" / "slot1" / "a.sav");
             ASSERT_EQ(::mkfifo((data / "save" / "slot1" / "a.sav").c_str(), 0600), 0);
         }, "The saves can't be moved while " + (data / "save" / "slot1" / "a.sav").string() +
                " is neither a file nor a folder: move it out of the save folder, or delete it."},
        {"the old save folder itself, through a link", [&] {
             fs::create_symlink(install / "save", data / "save");
             fs::create_symlink(install / "settings.ini", data / "settings.ini");
         }, already},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        fs::create_directories(data);
        c.make_target();

        const std::string before = tree(root.path());
        EXPECT_EQ(move("appdata").error(), c.error);
        EXPECT_EQ(tree(root.path()), before);
    }
}

// A link between the two places is no copy: the data folder's saves linking to
// the install folder's, a folder of them linking to one of the install folder's,
// or a save of the install folder linking to the only real file, in the data
// folder. The move is refused, naming a link, and changes nothing. Once the
// link's file stands in its place, the move brings every save as a file.
TEST_F(MoveSaves, ALinkBetweenThePlacesIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> make_links;
        std::vector<fs::path> links;  // any of them may be named
        std::function<void()> mend;
        std::string is = "a link: put the file it points to in its place, or remove the link.";
    };
    const fs::path a = install / "save" / "slot1" / "a.sav", b = install / "save" / "slot2" / "b.sav";
    const fs::path data_a = data / "save" / "slot1" / "a.sav", data_b = data / "save" / "slot2" / "b.sav";
    const auto no_data_saves = [&] { fs::remove_all(data / "save"); };
    const Case cases[] = {
        {"the data folder's saves link to the install folder's", [&] {
             fs::create_directories(data_a.parent_path());
             fs::create_directories(data_b.parent_path());
             fs::create_symlink(a, data_a);
             fs::create_symlink(b, data_b);
         }, {data_a, data_b}, no_data_saves},
        {"a folder of the data folder's saves links to one of the install folder's", [&] {
             fs::create_directories(data / "save");
             fs::create_directory_symlink(install / "save" / "slot1", data / "save" / "slot1");
         }, {data / "save" / "slot1"}, no_data_saves,
         "a link to a folder: put the folder it points to in its place, or remove the link."},
        {"a save links to the only real file, in the data folder", [&] {
             write_file(data_a, "a");
             fs::remove(a);
             fs::create_symlink(data_a, a);
         }, {a}, [&] {
             fs::remove(a);
             fs::rename(data_a, a);
             no_data_saves();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        fs::create_directories(data);
        c.make_links();

        const std::string before = tree(root.path());
        const auto refused = move("appdata");
        ASSERT_FALSE(refused);
        EXPECT_TRUE(std::any_of(c.links.begin(), c.links.end(), [&](const fs::path& link) {
            return refused.error() == "The saves can't be moved while " + link.string() + " is " + c.is;
        })) << refused.error();
        EXPECT_EQ(tree(root.path()), before);

        c.mend();
        const auto moved = move("appdata");
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_EQ(tree(data / "save"), "slot1/\nslot1/a.sav: a\nslot2/\nslot2/b.sav: b\n");
        EXPECT_FALSE(fs::exists(install / "save"));
    }
}

// Something in a save folder that is neither a save nor a folder of saves (a
// link to a folder or to nothing, a FIFO), in the place the saves leave or the
// one they go to: the move is refused naming it and saying what to do, and
// nothing changes. Once it is out of the way, the move carries every save. A link
// to a file elsewhere is a save the player keeps there: it is copied as its file.
TEST_F(MoveSaves, AnOddEntryInEitherSaveFolderIsNamedAndChangesNothing) {
    struct Odd {
        const char* name;
        std::function<void(const fs::path& at)> make;
        std::string is;
    };
    const fs::path outside = root / "outside";
    const Odd odd_entries[] = {
        {"a link to a folder", [&](const fs::path& at) {
             fs::create_directories(outside / "folder");
             write_file(outside / "folder" / "x.sav", "x");
             fs::create_directory_symlink(outside / "folder", at);
         }, "a link to a folder: put the folder it points to in its place, or remove the link."},
        {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(outside / "missing", at); },
         "a link to nothing: remove the link."},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; },
         "neither a file nor a folder: move it out of the save folder, or delete it."},
    };
    for (const auto& odd : odd_entries) {
        for (const bool in_the_source : {true, false}) {
            SCOPED_TRACE(std::string(odd.name) + (in_the_source ? " in the source" : " in the target"));
            start_with_saves_in_install();
            fs::remove_all(outside);
            const fs::path entry = in_the_source ? install / "save" / "slot2" / "odd" : data / "save" / "odd";
            fs::create_directories(entry.parent_path());
            odd.make(entry);

            const std::string before = tree(root.path());
            EXPECT_EQ(move("appdata").error(), "The saves can't be moved while " + entry.string() + " is " + odd.is);
            EXPECT_EQ(tree(root.path()), before);

            fs::remove(entry);
            const auto moved = move("appdata");
            ASSERT_TRUE(moved) << moved.error();
            EXPECT_EQ(tree(data / "save"), "slot1/\nslot1/a.sav: a\nslot2/\nslot2/b.sav: b\n");
        }
    }
    start_with_saves_in_install();
    write_file(outside / "kept-elsewhere.sav", "elsewhere");
    fs::create_symlink(outside / "kept-elsewhere.sav", install / "save" / "slot2" / "c.sav");
    ASSERT_TRUE(move("appdata"));
    EXPECT_EQ(read_file(data / "save" / "slot2" / "c.sav"), "elsewhere");
    EXPECT_EQ(read_file(outside / "kept-elsewhere.sav"), "elsewhere");
}

// A target that holds nothing but some of the saves, byte for byte, as a move
// stopped while it emptied its old place leaves it once its record is gone: those
// copies make way, and the move brings all of the saves. A kill at any change of
// it leaves every save whole for the next try.
TEST_F(MoveSaves, ATargetHoldingOnlyCopiesOfSomeSavesIsFilledUp) {
    const auto leave_some_copies = [&] {
        start_with_saves_in_install();
        write_file(data / "save" / "slot1" / "a.sav", "a");
        write_file(data / "settings.ini", "S=1\n");
    };
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        leave_some_copies();
        const bool killed = testing::killed_at_change(n, [&] { (void)move("appdata"); });
        const auto moved = move("appdata");
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_EQ(tree(data / "save"), "slot1/\nslot1/a.sav: a\nslot2/\nslot2/b.sav: b\n");
        EXPECT_EQ(read_file(data / "settings.ini"), "S=1\n");
        EXPECT_FALSE(fs::exists(install / "save"));
        if (!killed || HasFailure()) break;
    }
}

// Neither the game nor the player gives game.ini a line ending or a text
// encoding to keep to: a byte that is not UTF-8 stays, and so do "\r\n" line
// ends; only the lines of the two keys are written anew.
TEST_F(MoveSaves, AGameIniThatIsNotUtf8IsRewrittenAsBytes) {
    start_with_saves_in_install();
    const std::string title = "ORVEX_TITLE=Caf\xe9\r\n";
    write_file(game_ini, title + "ORVEX_SAVE=../../save\r\nORVEX_SETTINGS_FILE=../../settings.ini\r\n");

    ASSERT_TRUE(move("appdata"));
    EXPECT_EQ(read_file(game_ini), title + "ORVEX_SAVE=" + (data / "save").string() + "\nORVEX_SETTINGS_FILE=" +
                                       (data / "settings.ini").string() + "\n");
    EXPECT_EQ(read_file(data / "save" / "slot1" / "a.sav"), "a");
    EXPECT_FALSE(fs::exists(install / "save"));

    ASSERT_TRUE(move("install"));
    EXPECT_EQ(read_file(game_ini), title + "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n");
    EXPECT_EQ(read_file(install / "save" / "slot1" / "a.sav"), "a");
}

// Every game.ini the game may read, and the previous build's that a recovery
// puts back, names the place the saves are in after a move either way.
TEST_F(MoveSaves, EveryGameIniOfTheInstallIsPointed) {
    start_with_saves_in_install();
    const fs::path inis[] = {game_ini, install / "work" / "previous" / "build" / "game.ini",
                             install / "game" / "game.ini", install / "game.ini"};
    for (const auto& ini : inis) write_file(ini, "A=1\nORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n");

    ASSERT_TRUE(move("appdata"));
    for (const auto& ini : inis)
        EXPECT_EQ(read_file(ini), "A=1\nORVEX_SAVE=" + (data / "save").string() + "\nORVEX_SETTINGS_FILE=" +
                                      (data / "settings.ini").string() + "\n")
            << ini;
    ASSERT_TRUE(move("install"));
    for (const auto& ini : inis)
        EXPECT_EQ(read_file(ini), "A=1\nORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n") << ini;
}

// A game.ini without the save line or the settings line (an older build's, a
// player's edit) sends the game to the new place for both after a move: the
// missing line is added. The game plays where it is sent, and each move brings
// its newest bytes along.
TEST_F(MoveSaves, AGameIniWithoutALineGetsItSoTheGameFollowsTheMove) {
    struct Case {
        const char* name;
        std::string lines;
    };
    const Case cases[] = {
        {"no settings line", "ORVEX_SAVE=../../save\n"},
        {"no save line", "ORVEX_SETTINGS_FILE=../../settings.ini\n"},
        {"neither, and no line end", "ORVEX_TITLE=x"},
        {"empty", ""},
    };
    const fs::path previous_ini = install / "work" / "previous" / "build" / "game.ini";
    const auto named = [&](const char* key) {
        const auto value = game_ini_path_value(install.string(), key);
        return value ? fs::path(*value).lexically_normal() : fs::path();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        write_file(game_ini, c.lines);
        write_file(previous_ini, c.lines);
        std::string newest = "a", newest_settings = "S=1\n";
        for (const std::string to : {"appdata", "install", "appdata"}) {
            const fs::path place = to == "install" ? install : data;
            const auto moved = move(to);
            ASSERT_TRUE(moved) << to << ": " << moved.error();
            EXPECT_EQ(named("ORVEX_SAVE"), (place / "save").lexically_normal()) << to;
            EXPECT_EQ(named("ORVEX_SETTINGS_FILE"), (place / "settings.ini").lexically_normal()) << to;
            EXPECT_EQ(read_file(previous_ini), read_file(game_ini));
            EXPECT_EQ(read_file(place / "save" / "slot1" / "a.sav"), newest);
            EXPECT_EQ(read_file(place / "settings.ini"), newest_settings);
            const fs::path other = to == "install" ? data : install;
            EXPECT_FALSE(fs::exists(other / "save"));
            EXPECT_FALSE(fs::exists(other / "settings.ini"));
            if (HasFailure()) return;

            newest = "a, played in " + to;
            newest_settings = "S=" + to + "\n";
            write_file(named("ORVEX_SAVE") / "slot1" / "a.sav", newest);
            write_file(named("ORVEX_SETTINGS_FILE"), newest_settings);
        }
    }
}

// A game.ini that is there but cannot be read stops the move before anything
// changes: the place it names may hold the saves the game keeps.
TEST_F(MoveSaves, AGameIniThatCannotBeReadIsRefused) {
    struct Case {
        const char* name;
        fs::path at;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    const fs::path previous_ini = install / "work" / "previous" / "build" / "game.ini";
    const fs::path game_folder_ini = install / "game" / "game.ini";
    const auto fifo = [](const fs::path& at) {
        fs::create_directories(at.parent_path());
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    };
    const Case cases[] = {
        {"a folder", game_ini, [](const fs::path& at) { fs::create_directories(at); }, "game.ini: not a regular file"},
        {"a FIFO", game_ini, fifo, "game.ini: not a regular file"},
        {"a link to a file elsewhere", game_ini,
         [&](const fs::path& at) {
             write_file(root / "elsewhere.ini", "ORVEX_SAVE=../../save\n");
             fs::create_symlink(root / "elsewhere.ini", at);
         },
         "game.ini: not a regular file"},
        {"larger than any game.ini", game_ini,
         [](const fs::path& at) { write_file(at, "ORVEX_SAVE=../../save\n" + std::string(5 << 20, '#')); },
         "game.ini: the file is larger than 4194304 bytes"},
        {"a FIFO for the previous build's", previous_ini, fifo, previous_ini.string() + ": not a regular file"},
        {"a folder in game/", game_folder_ini, [](const fs::path& at) { fs::create_directories(at); },
         game_folder_ini.string() + ": not a regular file"},
        {"work/ a link to a folder elsewhere", root / "nothing",
         [&](const fs::path&) {
             fs::rename(install / "work", root / "other-disk");
             fs::create_symlink(root / "other-disk", install / "work");
         },
         "game.ini: Too many levels of symbolic links (os error 40)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        fs::remove_all(root / "other-disk");
        std::error_code ignored;
        fs::remove(c.at, ignored);
        c.make(c.at);

        const std::string before = tree(root.path());
        EXPECT_EQ(move("appdata").error(), c.error);
        EXPECT_EQ(tree(root.path()), before);
    }
}

// A build writes game.ini with the place it was started with: no move while one
// works in the folder, this launcher's or one whose launcher has gone.
TEST_F(MoveSaves, RefusedWhileABuildWorksInTheFolder) {
    const std::string refusal = "A build is running. Move the saves when it has finished.";
    start_with_saves_in_install();
    {
        HeldBuildLock held(install);
        const std::string before = tree(root.path());
        EXPECT_EQ(move("appdata").error(), refusal);
        EXPECT_EQ(tree(root.path()), before);
    }
    app.shared_running->install = install.string();
    app.shared_running->running = true;
    const std::string before = tree(root.path());
    EXPECT_EQ(move("appdata").error(), refusal);
    EXPECT_EQ(tree(root.path()), before);

    // This launcher's build of another folder is no matter.
    app.shared_running->install = (root / "other").string();
    ASSERT_TRUE(move("appdata"));
    EXPECT_EQ(read_file(data / "save" / "slot1" / "a.sav"), "a");
}

// The game reads from the target already (a move of a launcher that kept no
// record, stopped after game.ini was rewritten; the game has played there since):
// never refused, as the refusal would ask the player to empty the saves the game
// keeps. The old place is emptied only when everything in it is there too.
TEST_F(MoveSaves, AMoveToWhereTheGameReadsIsNeverRefused) {
    struct Case {
        const char* name;
        std::function<void()> make_target;
        bool old_place_emptied;
    };
    const Case cases[] = {
        {"the target lacks a save of the old place", [&] { write_file(data / "save" / "slot1" / "a.sav", "a, later"); },
         false},
        {"the target's settings.ini differs", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             write_file(data / "settings.ini", "S=2\n");
         }, false},
        {"the target holds the old place and more", [&] {
             fs::copy(install / "save", data / "save", fs::copy_options::recursive);
             fs::copy(install / "settings.ini", data / "settings.ini");
             write_file(data / "save" / "c.sav", "c");
         }, true},
    };
    const fs::path previous_ini = install / "work" / "previous" / "build" / "game.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        State state = State::all_empty();
        state.install = install.string();
        state.saves = "install";
        ASSERT_TRUE(save_state(state));
        fs::create_directories(data);
        c.make_target();
        write_file(game_ini, "ORVEX_SAVE=" + (data / "save").string() + "\n");
        write_file(previous_ini, "ORVEX_SAVE=../../save\n");
        const std::string target = tree(data), old_place = tree(install / "save");

        const auto moved = move("appdata");
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_EQ(tree(data), target);
        EXPECT_EQ(read_file(previous_ini), "ORVEX_SAVE=" + (data / "save").string() + "\nORVEX_SETTINGS_FILE=" +
                                               (data / "settings.ini").string() + "\n");
        EXPECT_EQ(read_state_file()->saves, "appdata");
        EXPECT_EQ(tree(install / "save"), c.old_place_emptied ? "" : old_place);
        EXPECT_EQ(fs::exists(install / "settings.ini"), !c.old_place_emptied);
    }
}

// The record of a move lies beside the state file: where it cannot be written,
// no move starts and nothing changes.
TEST_F(MoveSaves, NoMoveWithoutItsRecord) {
    struct Case {
        const char* name;
        std::string state_file;
        std::string error;
    };
    write_file(root / "blocker", "");
    const Case cases[] = {
        {"no state file", "", "The state file path ORVEX_LAUNCHER_STATE is empty; the saves were not moved."},
        {"a state file below a regular file", (root / "blocker" / "launcher.json").string(),
         "Couldn't lock " + (root / "blocker" / "records.lock").string() + ": File exists (os error 17)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_saves_in_install();
        ScopedEnv state("ORVEX_LAUNCHER_STATE", c.state_file);
        const std::string before = tree(root.path());
        EXPECT_EQ(move("appdata").error(), c.error);
        EXPECT_EQ(tree(root.path()), before);
    }
}

TEST(WithSavePaths, OnlyTheTwoKeysLinesChange) {
    struct Case { const char* before; const char* after; };
    const Case cases[] = {
        {"A=1\r\nORVEX_SAVE=old\r\n ORVEX_SAVE=kept\r\nORVEX_SETTINGS_FILE=x",
         "A=1\r\nORVEX_SAVE=/s\n ORVEX_SAVE=kept\r\nORVEX_SETTINGS_FILE=/i\n"},
        // A line of either key that is missing is added, so that the game goes to
        // the new place for both.
        {"A=1\n\n", "A=1\n\nORVEX_SAVE=/s\nORVEX_SETTINGS_FILE=/i\n"},
        {"A=1", "A=1\nORVEX_SAVE=/s\nORVEX_SETTINGS_FILE=/i\n"},
        {"", "ORVEX_SAVE=/s\nORVEX_SETTINGS_FILE=/i\n"},
        {"T=Caf\xe9\r\nORVEX_SAVE=old", "T=Caf\xe9\r\nORVEX_SAVE=/s\nORVEX_SETTINGS_FILE=/i\n"},
        {"ORVEX_SETTINGS_FILE=x\r\nB=2\r\n", "ORVEX_SETTINGS_FILE=/i\nB=2\r\nORVEX_SAVE=/s\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_save_paths(c.before, "/s", "/i"), c.after) << c.before;
}

TEST(CopyTree, FoldersFilesAndLinks) {
    TempDir root;
    write_file(root / "from" / "deep" / "er" / "x", "x");
    write_file(root / "from" / "y", "y");
    write_file(root / "outside", "through the link");
    fs::create_symlink(root / "outside", root / "from" / "link");
    write_file(root / "to" / "y", "old");

    ASSERT_TRUE(copy_tree(root / "from", root / "to"));
    EXPECT_EQ(read_file(root / "to" / "deep" / "er" / "x"), "x");
    EXPECT_EQ(read_file(root / "to" / "y"), "y");
    EXPECT_EQ(read_file(root / "to" / "link"), "through the link");
    EXPECT_FALSE(fs::is_symlink(root / "to" / "link"));

    EXPECT_EQ(copy_tree(root / "missing", root / "to2").error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvex
