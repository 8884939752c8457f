/*
 * Tests where the settings file and saves folder live, how settings lines are read and rewritten,
 * and the cheat and window switches built on them. Whether the game is running is passed in as a
 * GameRunningTest, so the refusal paths need no real process. The last test puts odd entries where
 * settings.ini goes and checks that both setters leave the whole folder tree unchanged, with one
 * fixed message. It uses as_player to reproduce a file only root can read.
 */
#include "ready/game_settings.h"

#include "common/file_text.h"
#include "common/path_text.h"
#include "common/unique_fd.h"
#include "support/folder_tree.h"
#include "support/odd_entries.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::folder_tree;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Injected running checks: the setters refuse when the check returns true and go ahead when it
// returns false.
const GameRunningTest not_running = [] { return false; };
const GameRunningTest running = [] { return true; };

TEST(SaveLocations, OnlyExactAppdataUsesTheDataFolder) {
    TempDir xdg;
    ScopedEnv env("XDG_DATA_HOME", xdg.text());
    const auto data = join_path(xdg.text(), "ORVEXRecomp");
    const auto appdata = save_locations("/games/orvex", "appdata");
    EXPECT_EQ(appdata.save_dir, data + "/save");
    EXPECT_EQ(appdata.settings_file, data + "/settings.ini");
    // Only the exact lower-case "appdata" selects $XDG_DATA_HOME/ORVEXRecomp. Any other choice,
    // even with a trailing space, uses the install folder, and that folder's trailing slash is not
    // doubled.
    for (const char* other : {"AppData", "install", "", "appdata "}) {
        const auto install = save_locations("/games/orvex/", other);
        EXPECT_EQ(install.save_dir, "/games/orvex/save") << other;
        EXPECT_EQ(install.settings_file, "/games/orvex/settings.ini") << other;
    }
}

TEST(SettingsLines, ReadingTrimsEachLine) {
    EXPECT_EQ(cheats_on(""), std::vector<std::string>{});
    // The result follows an order of its own, not the file's: COINS then CRANK in the text comes
    // back CRANK first.
    EXPECT_EQ(cheats_on("ORVEX_CHEAT_COINS=1\r\nORVEX_CHEAT_CRANK=1"),
              (std::vector<std::string>{"ORVEX_CHEAT_CRANK", "ORVEX_CHEAT_COINS"}));
    // Leading and trailing spaces and tabs are trimmed before matching.
    EXPECT_EQ(cheats_on("  ORVEX_CHEAT_COINS=1 \t\n"), std::vector<std::string>{"ORVEX_CHEAT_COINS"});
    // A trailing comment, another value or another case is off.
    EXPECT_EQ(cheats_on("ORVEX_CHEAT_CRANK=1 # on\nORVEX_CHEAT_COINS=2\norvex_cheat_crank=1\n"),
              std::vector<std::string>{});

    // Only the exact lower-case value fullscreen counts. An indented line and a CRLF end still
    // match.
    EXPECT_TRUE(full_screen_in("X=1\n ORVEX_WINDOW=fullscreen\r\n"));
    EXPECT_FALSE(full_screen_in("ORVEX_WINDOW=windowed\n"));
    EXPECT_FALSE(full_screen_in("ORVEX_WINDOW=Fullscreen\n"));
}

TEST(SettingsLines, RewriteRemovesEveryLineOfTheKey) {
    struct Case { const char* before; const char* key; const char* value; const char* after; };
    // with_setting drops every line of the key, whatever its value or indent, and keeps all other
    // lines, blank ones included, in order. It then appends key=value with a newline. A last line
    // without a newline gets one, as B=2 shows.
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
    // The install choice writes settings.ini in the install folder and does not create the data
    // folder.
    EXPECT_FALSE(fs::exists(data));

    // The data folder does not exist yet: it is created for the file.
    ASSERT_TRUE(set_game_cheat(install.text(), "appdata", "ORVEX_CHEAT_CRANK", true, not_running));
    ASSERT_TRUE(set_game_full_screen(install.text(), "appdata", true, not_running));
    // Each switch appends its line in the order the switches were set.
    EXPECT_EQ(read_file(data / "settings.ini"), "ORVEX_CHEAT_CRANK=1\nORVEX_WINDOW=fullscreen\n");

    auto cheats = game_cheats(install.text(), "install", not_running);
    EXPECT_EQ(cheats.on, std::vector<std::string>{"ORVEX_CHEAT_COINS"});
    EXPECT_FALSE(cheats.running);
    EXPECT_EQ(game_cheats(install.text(), "appdata", not_running).on, std::vector<std::string>{"ORVEX_CHEAT_CRANK"});
    EXPECT_TRUE(game_full_screen(install.text(), "appdata"));
    EXPECT_FALSE(game_full_screen(install.text(), "install"));

    ASSERT_TRUE(set_game_full_screen(install.text(), "appdata", false, not_running));
    EXPECT_FALSE(game_full_screen(install.text(), "appdata"));
    // Switching full screen off replaces its line, which stays last because it already was.
    EXPECT_EQ(read_file(data / "settings.ini"), "ORVEX_CHEAT_CRANK=1\nORVEX_WINDOW=windowed\n");
}

TEST(GameCheats, IndentedLineIsSwitchedOffForGood) {
    TempDir install;
    write_file(install / "settings.ini", "ORVEX_VOLUME=7\n  ORVEX_CHEAT_COINS=1  \n");
    EXPECT_EQ(game_cheats(install.text(), "install", not_running).on, std::vector<std::string>{"ORVEX_CHEAT_COINS"});
    ASSERT_TRUE(set_game_cheat(install.text(), "install", "ORVEX_CHEAT_COINS", false, not_running));
    EXPECT_EQ(game_cheats(install.text(), "install", not_running).on, std::vector<std::string>{});
    // The indented line is replaced by an unindented =0 at the end, which cheats_on no longer
    // counts.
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
    // The refused calls leave the file byte for byte, CRLF included.
    EXPECT_EQ(read_file(install / "settings.ini"), "ORVEX_CHEAT_CRANK=1\r\n");

    // Reading is not refused while the game runs.
    const auto cheats = game_cheats(install.text(), "install", running);
    EXPECT_TRUE(cheats.running);
    EXPECT_EQ(cheats.on, std::vector<std::string>{"ORVEX_CHEAT_CRANK"});
}

TEST(GameCheats, UnreadableFileCountsAsEmptyAndWriteFailuresAreReported) {
    TempDir dir;
    write_file(dir / "settings.ini", "ORVEX_CHEAT_CRANK=1\n\xff\n");  // not UTF-8
    // A file that is not UTF-8 reads as having no cheats at all.
    EXPECT_EQ(game_cheats(dir.text(), "install", not_running).on, std::vector<std::string>{});

    // A rewrite keeps the game's other lines, whatever bytes they hold.
    write_file(dir / "settings.ini", "NAME=J\xf6rg\r\nORVEX_CHEAT_COINS=0\n  \xff\xfe =\t\nORVEX_WINDOW=windowed\nLAST=\xc3");
    ASSERT_TRUE(set_game_cheat(dir.text(), "install", "ORVEX_CHEAT_COINS", true, not_running));
    // Only CRLF becomes LF and a final newline is added. The other bytes, invalid UTF-8 included,
    // come back unchanged.
    EXPECT_EQ(read_file(dir / "settings.ini"),
              "NAME=J\xf6rg\n  \xff\xfe =\t\nORVEX_WINDOW=windowed\nLAST=\xc3\nORVEX_CHEAT_COINS=1\n");
    ASSERT_TRUE(set_game_full_screen(dir.text(), "install", true, not_running));
    EXPECT_EQ(read_file(dir / "settings.ini"),
              "NAME=J\xf6rg\n  \xff\xfe =\t\nLAST=\xc3\nORVEX_CHEAT_COINS=1\nORVEX_WINDOW=fullscreen\n");

    // An install folder below a regular file cannot be made.
    write_file(dir / "file", "");
    const std::string install = (dir / "file" / "install").string();
    // Creating the install folder under a regular file fails, and the OS error text is returned as
    // it is.
    EXPECT_EQ(set_game_cheat(install, "install", "ORVEX_CHEAT_COINS", true, not_running).error(),
              "Not a directory (os error 20)");
    EXPECT_EQ(set_game_full_screen(install, "install", true, not_running).error(), "Not a directory (os error 20)");
    // Reading such a place gives windowed, not an error.
    EXPECT_FALSE(game_full_screen(install, "install"));
}

// The player the launcher runs as, when the game once ran with sudo.
constexpr uid_t player = 65534;

// `call` made in a child process that runs as the player; its reply comes back
// through a pipe.
Status as_player(const std::function<Status()>& call) {
    int ends[2];
    if (::pipe(ends) != 0) return fail("no pipe");
    UniqueFd reading(ends[0]), writing(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        reading.reset();
        // Groups are cleared and the group ids set before the user ids, since once the user is the
        // player the group could no longer be changed. Without root, any step fails and the child
        // exits with 2, skipping with _exit the at-exit handlers copied from the test process.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(player, player, player) != 0 ||
            ::setresuid(player, player, player) != 0)
            ::_exit(2);
        const Status status = call();
        const std::string reply = status ? "ok" : status.error();
        // The reply goes out in one write. A reply not written whole makes the child exit with 2.
        const bool sent = ::write(writing.get(), reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
        ::_exit(sent ? 0 : 2);
    }
    // The parent drops its write end so that read sees end of file once the child exits. If it
    // stayed open, the loop below would never end.
    writing.reset();
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reading.get(), buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    int exit = 0;
    // If fork failed, child is negative and the read above returned at once, since no write end
    // remained. Any child that does not exit with 0 is reported the same way.
    if (child < 0 || ::waitpid(child, &exit, 0) != child || !WIFEXITED(exit) || WEXITSTATUS(exit) != 0)
        return fail("the child running as the player failed");
    // Otherwise the child's error text becomes this call's error.
    if (reply == "ok") return {};
    return fail(reply);
}

// The game's own lines, some of them the ones the switches set.
const std::string game_lines = "ORVEX_VOLUME=7\nORVEX_WINDOW=fullscreen\nORVEX_LANG=fr\nORVEX_CHEAT_COINS=1\n";

TEST(GameSettingsRewrite, AFileThereThatCannotBeReadWholeIsLeftAsItIs) {
    struct Case {
        std::string what;
        // Puts the entry at `at` in the install folder; links point into `outside`.
        std::function<void(const fs::path& at, const fs::path& outside)> make;
        std::string reason;  // why it can't be read; empty when nothing is there and a file is made
        bool by_player = false;
    };
    std::vector<Case> cases = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, ""},
        {"larger than a text file may be",
         [](const fs::path& at, const fs::path&) {
             // Grows until just past the cap: with the 73-byte game_lines, the file ends 1 to 73
             // bytes over it.
             std::string big;
             while (big.size() <= text_file_cap) big += game_lines;
             write_file(at, big);
         },
         "the file is larger than " + std::to_string(text_file_cap) + " bytes"},
        // A game once run with sudo left it owned by root, readable by root alone.
        {"root's own, run as the player owning the install folder",
         [](const fs::path& at, const fs::path&) {
             write_file(at, game_lines);
             // The file is left readable and writable by its owner alone, the account running the
             // test. The chown below needs root.
             fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write);
             // The folder above install gains execute for others, so the player can pass through
             // to the install folder it is given.
             fs::permissions(at.parent_path().parent_path(), fs::perms::owner_all | fs::perms::others_exec,
                             fs::perm_options::add);
             ASSERT_EQ(::chown(at.parent_path().c_str(), player, player), 0);
         },
         "Permission denied (os error 13)", true},
    };
    // Each odd entry is expected to be refused as not a regular file.
    for (auto& odd : testing::odd_entries()) cases.push_back({odd.what, odd.make, "not a regular file"});

    struct Setter {
        const char* what;
        std::function<Status(const std::string& install)> call;
        const char* line;
    };
    const Setter setters[] = {
        {"a cheat", [](const std::string& install) {
             return set_game_cheat(install, "install", "ORVEX_CHEAT_CRANK", true, not_running);
         }, "ORVEX_CHEAT_CRANK=1\n"},
        {"the window", [](const std::string& install) {
             return set_game_full_screen(install, "install", false, not_running);
         }, "ORVEX_WINDOW=windowed\n"},
    };

    // Every case is tried with both setters, each in a fresh temp folder.
    for (const auto& c : cases) {
        for (const auto& setter : setters) {
            SCOPED_TRACE(c.what + ", setting " + setter.what);
            TempDir dir;
            const fs::path install = dir / "install", settings = install / "settings.ini";
            fs::create_directories(install);
            // The outside folder lies within the tree snapshot, so a write made through a link
            // would show up as a change.
            fs::create_directories(dir / "outside");
            c.make(settings, dir / "outside");
            const std::string before = folder_tree(dir.path());

            const auto set = [&] { return setter.call(install.string()); };
            // The root-owned case runs the setter in a child switched to the player.
            const Status status = c.by_player ? as_player(set) : set();

            const std::string reply = status ? "ok" : status.error();
            if (c.reason.empty()) {
                EXPECT_EQ(reply, "ok");
                // With nothing there, the new file holds only the setter's line.
                EXPECT_EQ(read_file(settings), setter.line);
                continue;
            }
            // Every refusal has this one form, naming the path and the reason.
            EXPECT_EQ(reply, settings.string() + " could not be read: " + c.reason + ". It was left as it is.");
            const std::string after = folder_tree(dir.path());
            // Compared with == and cut to 1000 characters, so a failure does not dump the whole
            // tree, large file included.
            EXPECT_TRUE(after == before) << "now:\n" << after.substr(0, 1000);
            // Reading still counts it as empty (root could read the player's case).
            if (c.by_player) continue;
            EXPECT_EQ(game_cheats(install.string(), "install", not_running).on, std::vector<std::string>{});
            EXPECT_FALSE(game_full_screen(install.string(), "install"));
        }
    }
}

}  // namespace
}  // namespace orvex
