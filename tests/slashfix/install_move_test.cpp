/*
 * Tests move_install_folder. It turns a folder whose name holds backslashes into the slashed
 * folder, moves the files there, and rewrites the state file and config.toml to the new place. The
 * fixture points ORVEX_LAUNCHER_STATE at a file in its temporary folder. The cases cover a full
 * move, empty and occupied targets, nothing to move, unsafe names, unreadable places and a running
 * game.
 */
#include "slashfix/install_move.h"

#include "buildrun/install_config.h"
#include "ready/state_files.h"
#include "support/scoped_env.h"
#include "system/child_process.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

class InstallMove : public ::testing::Test {
protected:
    TempDir dir;
    const std::string home = dir.text();
    // The backslashes are characters of a single entry name under home, not separators.
    const std::string old_text = home + "/C:\\Games\\Recomp";
    const std::string new_text = home + "/C:/Games/Recomp";
    const std::string state_file = (dir / "state/launcher.json").string();
    ScopedEnv state_env{"ORVEX_LAUNCHER_STATE", state_file};

    void save_old_state() {
        State state = State::all_empty();
        state.install = old_text;
        // keys begins with the old folder's text but goes on with x, so it lies outside the folder
        // and must stay as stored.
        state.paths = {{"dlc", old_text + "\\data\\dlc"}, {"keys", old_text + "x\\keys"}};
        ASSERT_TRUE(save_state(state));
    }
};

TEST_F(InstallMove, MovesTheFolderAndRebasesStateAndConfig) {
    write_file(old_text + "/data/romfs/file.bin", "r");
    write_file(old_text + "/config.toml", std::string(install_config_header) +
                                              "\n[input]\nromfs_dir = '" + old_text + "\\data\\romfs'\n"
                                              "[tools]\npython = '/usr/bin/python3'\n");
    save_old_state();
    auto moved = move_install_folder(old_text);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(*moved, new_text);
    EXPECT_EQ(read_file(new_text + "/data/romfs/file.bin"), "r");
    EXPECT_FALSE(fs::exists(old_text));

    const State state = read_state_file().value();
    EXPECT_EQ(state.install, new_text);
    EXPECT_EQ(state.paths.at("dlc"), new_text + "/data/dlc");
    EXPECT_EQ(state.paths.at("keys"), old_text + "x\\keys");  // only starts alike
    const std::string json = read_file(state_file);
    // The rewritten state file has no final newline.
    EXPECT_FALSE(json.ends_with("\n"));
    EXPECT_LT(json.find("\"cheats\""), json.find("\"controlsHint\""));  // members in byte order of their keys
    EXPECT_LT(json.find("\"controlsHint\""), json.find("\"desktop\""));

    const std::string config = read_file(new_text + "/config.toml");
    // The config keeps its header, has the romfs path rebased and slashed, and leaves paths
    // outside the folder, such as python's, alone.
    EXPECT_TRUE(config.starts_with(std::string(install_config_header) + "\n")) << config;
    EXPECT_NE(config.find(new_text + "/data/romfs"), std::string::npos) << config;
    EXPECT_NE(config.find("/usr/bin/python3"), std::string::npos) << config;
}

TEST_F(InstallMove, AnEmptyTargetIsReplacedAFullOneRefused) {
    write_file(old_text + "/a", "a");
    // An existing but empty target folder does not block the move.
    fs::create_directories(new_text);
    ASSERT_TRUE(move_install_folder(old_text));
    EXPECT_EQ(read_file(new_text + "/a"), "a");

    write_file(old_text + "/b", "b");
    // The target now holds a, so this move is refused and b stays in the old folder.
    auto refused = move_install_folder(old_text);
    EXPECT_EQ(refused ? "" : refused.error(),
              new_text + " is there already. Move or rename it, then start the launcher again.");
    EXPECT_EQ(read_file(old_text + "/b"), "b");
}

TEST_F(InstallMove, AlreadyMovedOrNothingToMoveStillRebases) {
    save_old_state();
    // Only the new folder exists here, as after an earlier move, yet state and config are still
    // rebased.
    write_file(new_text + "/config.toml", "[input]\ndlc_dir = '" + old_text + "\\data\\dlc'\n");
    auto moved = move_install_folder(old_text);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(read_state_file()->install, new_text);
    EXPECT_NE(read_file(new_text + "/config.toml").find(new_text + "/data/dlc"), std::string::npos);

    // No backslash in the folder: nothing moves, the rest of paths are slashed.
    State state = State::all_empty();
    state.install = new_text;
    state.paths = {{"dlc", new_text + "\\data\\dlc"}};
    ASSERT_TRUE(save_state(state));
    // Given the already slashed folder, the call returns it unchanged and still slashes the stored
    // paths.
    ASSERT_EQ(move_install_folder(new_text).value(), new_text);
    EXPECT_EQ(read_state_file()->paths.at("dlc"), new_text + "/data/dlc");
    EXPECT_TRUE(read_file(new_text + "/config.toml").starts_with(std::string(install_config_header) + "\n"));

    fs::remove(new_text + "/config.toml");
    EXPECT_TRUE(move_install_folder(old_text));  // no config.toml: still fine
}

TEST_F(InstallMove, Refusals) {
    // A "." or ".." piece would put the folder somewhere else entirely (kept
    // deep enough here that even a wrong move stays inside the test's folder).
    for (const std::string& folder : {home + "/a/b/C:\\..\\..\\etc", home + "/a\\.\\b"}) {
        write_file(folder + "/x", "x");
        auto refused = move_install_folder(folder);
        ASSERT_FALSE(refused) << folder;
        EXPECT_NE(refused.error().find("\".\" or \"..\""), std::string::npos) << refused.error();
        // The refusal comes before anything moves, so the file stays where it was.
        EXPECT_TRUE(fs::exists(folder + "/x"));
    }

    write_file(home + "/blocker", "");
    // blocker is a regular file, so the slashed parent blocker/sub under it cannot be created.
    write_file(home + "/blocker\\sub\\deeper/x", "x");  // the new parent would be under a file
    auto uncreated = move_install_folder(home + "/blocker\\sub\\deeper");
    ASSERT_FALSE(uncreated);
    EXPECT_TRUE(uncreated.error().starts_with("can't create ")) << uncreated.error();

    write_file(old_text + "/a", "a");
    save_old_state();
    write_file(dir / "state-blocker", "");
    ScopedEnv blocked{"ORVEX_LAUNCHER_STATE", (dir / "state-blocker/launcher.json").string()};
    // The state path lies under a regular file, so reading it fails, and the move succeeds anyway.
    EXPECT_TRUE(move_install_folder(old_text));  // an unreadable state file is passed over
}

// Only "no such file" means the new place is free; any other error there is the
// system's to tell, not an entry that is there already.
TEST_F(InstallMove, AnUnreadableNewPlaceGivesTheSystemsText) {
    struct Case { const char* name; std::vector<std::pair<const char*, const char*>> links; };
    const Case cases[] = {
        {"a link to itself", {{"C:", "C:"}}},
        {"two links to each other", {{"C:", "D:"}, {"D:", "C:"}}},
        {"a loop one level down", {{"C:", "E"}, {"E/Games", "Games"}}},
    };
    for (const auto& c : cases) {
        TempDir place;
        const std::string from = place.text() + "/C:\\Games\\Recomp";
        write_file(from + "/a", "a");
        fs::create_directories(place / "E");
        // Each case makes C: part of a symlink loop, so looking at the slashed target fails and
        // the error must carry the system's own text.
        for (const auto& [link, target] : c.links) fs::create_symlink(target, place / link);
        auto refused = move_install_folder(from);
        EXPECT_EQ(refused ? "" : refused.error(), "can't look at " + place.text() +
                                                      "/C:/Games/Recomp: Too many levels of symbolic links (os error 40)")
            << c.name;
        EXPECT_EQ(read_file(from + "/a"), "a") << c.name;
    }
}

TEST_F(InstallMove, RefusedWhileTheGameRuns) {
    const fs::path game = fs::path(old_text) / "work/build/orvex";
    // The program at the game's path waits for the stop file, so it is still running when the move
    // is tried.
    testing::place_standin_game(game, "wait-for " + (dir / "stop").string() + "\n");
    ChildCommand command = system_command(game);
    auto child = command.spawn();
    ASSERT_TRUE(child);
    auto refused = move_install_folder(old_text);
    // The stop file is written only after the attempt; the wait then reaps the child so it does
    // not outlive the test.
    write_file(dir / "stop", "");
    (void)child->wait();
    EXPECT_EQ(refused ? "" : refused.error(), "Close the game first, then try again.");
    EXPECT_TRUE(fs::exists(game));
}

}  // namespace
}  // namespace orvex
