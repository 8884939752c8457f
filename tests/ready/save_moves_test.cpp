#include "ready/save_moves.h"

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

const GameRunningTest not_running = [] { return false; };

struct MoveSaves : ::testing::Test {
    TempDir root;
    ScopedEnv xdg{"XDG_DATA_HOME", (root / "xdg").string()};
    const fs::path install = root / "install";
    const fs::path data = root / "xdg" / "ORVEXRecomp";
    const fs::path game_ini = install / "work" / "build" / "game.ini";

    Status move(const std::string& to) { return move_saves(install.string(), to, not_running); }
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
    EXPECT_EQ(read_file(game_ini), "ORVEX_TITLE=x\nORVEX_SAVE=" + save + "\nORVEX_LOG_DIR=../../logs\n"
                                   "ORVEX_SETTINGS_FILE=" + settings + "\nORVEX_SAVE=" + save + "\n");

    ASSERT_TRUE(move("install"));
    EXPECT_EQ(read_file(install / "save" / "slot1" / "a.sav"), "slot one");
    EXPECT_EQ(read_file(install / "settings.ini"), "ORVEX_WINDOW=windowed\n");
    EXPECT_FALSE(fs::exists(data / "save"));
    EXPECT_FALSE(fs::exists(data / "settings.ini"));
    EXPECT_EQ(read_file(game_ini), "ORVEX_TITLE=x\nORVEX_SAVE=../../save\nORVEX_LOG_DIR=../../logs\n"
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
    EXPECT_EQ(move_saves(install.string(), "Install", [] { return true; }).error(), "unknown place");
    EXPECT_EQ(move_saves(install.string(), "", not_running).error(), "unknown place");
    EXPECT_EQ(move_saves(install.string(), "install", [] { return true; }).error(), "Close the game first.");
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

    // game.ini can be read but not replaced: the copies stay, and so does the source.
    fs::create_directories(game_ini.parent_path());
    fs::create_symlink("/proc/version", game_ini);
    const auto moved = move("appdata");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().rfind("game.ini: ", 0), 0u) << moved.error();
    EXPECT_EQ(read_file(install / "save" / "a.sav"), "a");
    EXPECT_EQ(read_file(install / "settings.ini"), "S=1\n");
    EXPECT_EQ(read_file(data / "save" / "a.sav"), "a");
    EXPECT_EQ(read_file(data / "settings.ini"), "S=1\n");
}

TEST(WithSavePaths, LinesRewrittenWithOneFinalLineEnd) {
    struct Case { const char* before; const char* after; };
    const Case cases[] = {
        {"A=1\r\nORVEX_SAVE=old\r\n ORVEX_SAVE=kept\r\nORVEX_SETTINGS_FILE=x",
         "A=1\nORVEX_SAVE=/s\n ORVEX_SAVE=kept\nORVEX_SETTINGS_FILE=/i\n"},
        {"A=1\n\n", "A=1\n\n"},
        {"", "\n"},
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
