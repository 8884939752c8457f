#include "ready/game_settings.h"

#include "common/path_text.h"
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
const GameRunningTest running = [] { return true; };

TEST(SaveLocations, OnlyExactAppdataUsesTheDataFolder) {
    TempDir xdg;
    ScopedEnv env("XDG_DATA_HOME", xdg.text());
    const auto data = join_path(xdg.text(), "ORVEXRecomp");
    const auto appdata = save_locations("/games/orvex", "appdata");
    EXPECT_EQ(appdata.save_dir, data + "/save");
    EXPECT_EQ(appdata.settings_file, data + "/settings.ini");
    for (const char* other : {"AppData", "install", "", "appdata "}) {
        const auto install = save_locations("/games/orvex/", other);
        EXPECT_EQ(install.save_dir, "/games/orvex/save") << other;
        EXPECT_EQ(install.settings_file, "/games/orvex/settings.ini") << other;
    }
}

TEST(SettingsLines, ReadingTrimsEachLine) {
    EXPECT_EQ(cheats_on(""), std::vector<std::string>{});
    EXPECT_EQ(cheats_on("ORVEX_CHEAT_COINS=1\r\nORVEX_CHEAT_CRANK=1"),
              (std::vector<std::string>{"ORVEX_CHEAT_CRANK", "ORVEX_CHEAT_COINS"}));
    EXPECT_EQ(cheats_on("  ORVEX_CHEAT_COINS=1 \t\n"), std::vector<std::string>{"ORVEX_CHEAT_COINS"});
    // A trailing comment, another value or another case is off.
    EXPECT_EQ(cheats_on("ORVEX_CHEAT_CRANK=1 # on\nORVEX_CHEAT_COINS=2\norvex_cheat_crank=1\n"),
              std::vector<std::string>{});

    EXPECT_TRUE(full_screen_in("X=1\n ORVEX_WINDOW=fullscreen\r\n"));
    EXPECT_FALSE(full_screen_in("ORVEX_WINDOW=windowed\n"));
    EXPECT_FALSE(full_screen_in("ORVEX_WINDOW=Fullscreen\n"));
}

TEST(SettingsLines, RewriteRemovesEveryLineOfTheKey) {
    struct Case { const char* before; const char* key; const char* value; const char* after; };
    const Case cases[] = {
        // Windows line ends come back as "\n"; the key's line moves to the end.
        {"ORVEX_CHEAT_CRANK=0\r\nORVEX_WINDOW=windowed\r\n", "ORVEX_CHEAT_CRANK", "1",
         "ORVEX_WINDOW=windowed\nORVEX_CHEAT_CRANK=1\n"},
        {"ORVEX_WINDOW=windowed\nA=1\nORVEX_WINDOW=fullscreen\nORVEX_WINDOW=\n", "ORVEX_WINDOW", "windowed",
         "A=1\nORVEX_WINDOW=windowed\n"},
        // An indented line is the key's line as well.
        {"  ORVEX_CHEAT_COINS=1  \nB=2", "ORVEX_CHEAT_COINS", "0", "B=2\nORVEX_CHEAT_COINS=0\n"},
        {"ORVEX_CHEAT_CRANK=1 # note\n", "ORVEX_CHEAT_CRANK", "0", "ORVEX_CHEAT_CRANK=0\n"},
        // Only the key followed by "=": a longer key is another setting.
        {"ORVEX_CHEAT_CRANKY=1\n", "ORVEX_CHEAT_CRANK", "1", "ORVEX_CHEAT_CRANKY=1\nORVEX_CHEAT_CRANK=1\n"},
        {"", "ORVEX_WINDOW", "fullscreen", "ORVEX_WINDOW=fullscreen\n"},
        {"\n\nC=3\n", "ORVEX_WINDOW", "windowed", "\n\nC=3\nORVEX_WINDOW=windowed\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_setting(c.before, c.key, c.value), c.after) << c.before;
}

TEST(GameCheats, BothSavesPlaces) {
    TempDir install, xdg;
    ScopedEnv env("XDG_DATA_HOME", xdg.text());
    const fs::path data = xdg / "ORVEXRecomp";

    ASSERT_TRUE(set_game_cheat(install.text(), "install", "ORVEX_CHEAT_COINS", true, not_running));
    EXPECT_EQ(read_file(install / "settings.ini"), "ORVEX_CHEAT_COINS=1\n");
    EXPECT_FALSE(fs::exists(data));

    // The data folder does not exist yet: it is created for the file.
    ASSERT_TRUE(set_game_cheat(install.text(), "appdata", "ORVEX_CHEAT_CRANK", true, not_running));
    ASSERT_TRUE(set_game_full_screen(install.text(), "appdata", true, not_running));
    EXPECT_EQ(read_file(data / "settings.ini"), "ORVEX_CHEAT_CRANK=1\nORVEX_WINDOW=fullscreen\n");

    auto cheats = game_cheats(install.text(), "install", not_running);
    EXPECT_EQ(cheats.on, std::vector<std::string>{"ORVEX_CHEAT_COINS"});
    EXPECT_FALSE(cheats.running);
    EXPECT_EQ(game_cheats(install.text(), "appdata", not_running).on, std::vector<std::string>{"ORVEX_CHEAT_CRANK"});
    EXPECT_TRUE(game_full_screen(install.text(), "appdata"));
    EXPECT_FALSE(game_full_screen(install.text(), "install"));

    ASSERT_TRUE(set_game_full_screen(install.text(), "appdata", false, not_running));
    EXPECT_FALSE(game_full_screen(install.text(), "appdata"));
    EXPECT_EQ(read_file(data / "settings.ini"), "ORVEX_CHEAT_CRANK=1\nORVEX_WINDOW=windowed\n");
}

TEST(GameCheats, IndentedLineIsSwitchedOffForGood) {
    TempDir install;
    write_file(install / "settings.ini", "ORVEX_VOLUME=7\n  ORVEX_CHEAT_COINS=1  \n");
    EXPECT_EQ(game_cheats(install.text(), "install", not_running).on, std::vector<std::string>{"ORVEX_CHEAT_COINS"});
    ASSERT_TRUE(set_game_cheat(install.text(), "install", "ORVEX_CHEAT_COINS", false, not_running));
    EXPECT_EQ(game_cheats(install.text(), "install", not_running).on, std::vector<std::string>{});
    EXPECT_EQ(read_file(install / "settings.ini"), "ORVEX_VOLUME=7\nORVEX_CHEAT_COINS=0\n");
}

TEST(GameCheats, RefusalsComeInOrderAndTouchNothing) {
    TempDir install;
    write_file(install / "settings.ini", "ORVEX_CHEAT_CRANK=1\r\n");
    // The key is checked before the game.
    EXPECT_EQ(set_game_cheat(install.text(), "install", "", true, running).error(), " is not a cheat");
    EXPECT_EQ(set_game_cheat(install.text(), "install", "orvex_cheat_crank", true, running).error(),
              "orvex_cheat_crank is not a cheat");
    EXPECT_EQ(set_game_cheat(install.text(), "install", "ORVEX_CHEAT_CRANK", false, running).error(),
              "Close the game first.");
    EXPECT_EQ(set_game_full_screen(install.text(), "install", true, running).error(), "Close the game first.");
    EXPECT_EQ(read_file(install / "settings.ini"), "ORVEX_CHEAT_CRANK=1\r\n");

    const auto cheats = game_cheats(install.text(), "install", running);
    EXPECT_TRUE(cheats.running);
    EXPECT_EQ(cheats.on, std::vector<std::string>{"ORVEX_CHEAT_CRANK"});
}

TEST(GameCheats, UnreadableFileCountsAsEmptyAndWriteFailuresAreReported) {
    TempDir dir;
    write_file(dir / "settings.ini", "ORVEX_CHEAT_CRANK=1\n\xff\n");  // not UTF-8
    EXPECT_EQ(game_cheats(dir.text(), "install", not_running).on, std::vector<std::string>{});

    // A rewrite keeps the game's other lines, whatever bytes they hold.
    write_file(dir / "settings.ini", "NAME=J\xf6rg\r\nORVEX_CHEAT_COINS=0\n  \xff\xfe =\t\nORVEX_WINDOW=windowed\nLAST=\xc3");
    ASSERT_TRUE(set_game_cheat(dir.text(), "install", "ORVEX_CHEAT_COINS", true, not_running));
    EXPECT_EQ(read_file(dir / "settings.ini"),
              "NAME=J\xf6rg\n  \xff\xfe =\t\nORVEX_WINDOW=windowed\nLAST=\xc3\nORVEX_CHEAT_COINS=1\n");
    ASSERT_TRUE(set_game_full_screen(dir.text(), "install", true, not_running));
    EXPECT_EQ(read_file(dir / "settings.ini"),
              "NAME=J\xf6rg\n  \xff\xfe =\t\nLAST=\xc3\nORVEX_CHEAT_COINS=1\nORVEX_WINDOW=fullscreen\n");

    // An install folder below a regular file cannot be made.
    write_file(dir / "file", "");
    const std::string install = (dir / "file" / "install").string();
    EXPECT_EQ(set_game_cheat(install, "install", "ORVEX_CHEAT_COINS", true, not_running).error(),
              "Not a directory (os error 20)");
    EXPECT_EQ(set_game_full_screen(install, "install", true, not_running).error(), "Not a directory (os error 20)");
    EXPECT_FALSE(game_full_screen(install, "install"));
}

}  // namespace
}  // namespace orvex
