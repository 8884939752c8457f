/*
 * Checks the install-folder actions: opening a named folder after creating it, opening a single
 * screenshot, and recording where prod.keys lives in config.toml. The fixture puts a recording
 * xdg-open first on PATH and points XDG_DATA_HOME into the temporary folder. Each open is
 * therefore observed through the arguments the fake opener leaves in bin, and nothing is launched.
 * Errors come back as expected-style results whose text the tests match exactly, including the
 * "(os error N)" form of system failures.
 */
#include "ready/install_folders.h"

#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

class InstallFolders : public ::testing::Test {
protected:
    TempDir dir;
    const fs::path root = dir / "install";
    const std::string install = root.string();
    const fs::path bin = dir / "bin";
    // Keeps the appdata save folder inside the temporary folder.
    ScopedEnv data_env{"XDG_DATA_HOME", (dir / "data").string()};
    std::optional<testing::PathFirst> path;

    InstallFolders() {
        fs::create_directories(bin);
        testing::write_stand_in(bin, "xdg-open", "");
        // PathFirst holds the PATH change for the fixture's lifetime; wrapping it in optional lets
        // it be built only after bin and the opener exist.
        path.emplace(bin);
    }

    // What the opener was last given; it is not waited for, so this waits a little.
    std::string opened() {
        // Polls up to 1000 times at 10 ms, about 10 seconds. On success it removes the args file
        // so that the next call can't read a stale value, and it drops the last character before
        // comparing with a bare path.
        for (int i = 0; i < 1000; ++i) {
            std::string args = testing::stand_in_args(bin, "xdg-open");
            if (!args.empty()) {
                fs::remove(bin / "xdg-open.args");
                return args.substr(0, args.size() - 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
};

TEST_F(InstallFolders, EachKnownFolderIsCreatedAndOpened) {
    // which names the folder and saves chooses install or appdata storage; of these cases only
    // "save" moves with it, to XDG_DATA_HOME/ORVEXRecomp/save under appdata.
    struct Case {
        const char* which;
        const char* saves;
        std::string folder;
    } cases[] = {
        {"dlc", "install", install + "/data/dlc"},
        {"mods", "install", install + "/mods"},
        {"logs", "install", install + "/logs"},
        {"save", "install", install + "/save"},
        {"save", "appdata", (dir / "data/ORVEXRecomp/save").string()},
        {"reports", "install", install + "/reports"},
        {"screenshots", "install", install + "/screenshots"},
        {"install", "install", install},
    };
    for (const auto& c : cases) {
        // Removing the whole install first makes each case show that the folder is created, not
        // merely found.
        fs::remove_all(root);
        ASSERT_TRUE(open_folder(install, c.which, c.saves)) << c.which;
        EXPECT_TRUE(fs::is_directory(c.folder)) << c.which;
        EXPECT_EQ(opened(), c.folder) << c.which;
    }
    // Opening mods also creates its contents subfolder.
    ASSERT_TRUE(open_folder(install, "mods", "install"));
    EXPECT_TRUE(fs::is_directory(root / "mods/contents"));
}

TEST_F(InstallFolders, Refusals) {
    // Names must match exactly: other letter cases, the empty name, unlisted folders and a parent
    // step are all "unknown folder".
    for (const char* which : {"Mods", "MODS", "", "data", "../mods"}) {
        const auto refused = open_folder(install, which, "install");
        EXPECT_EQ(refused ? "" : refused.error(), "unknown folder") << which;
    }
    // The install path lies under a regular file, so it can't be created; error 20 is ENOTDIR on
    // Linux.
    write_file(dir / "file", "");
    const auto blocked = open_folder((dir / "file").string(), "logs", "install");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find("(os error 20)"), std::string::npos) << blocked.error();

    // With PATH on an empty folder the opener can't be started, which gives error 2, ENOENT.
    ScopedEnv no_opener("PATH", (dir / "nothing").string());
    const auto unopened = open_folder(install, "logs", "install");
    EXPECT_EQ(unopened ? "" : unopened.error(), "No such file or directory (os error 2)");
}

TEST_F(InstallFolders, OnlyPicturesDirectlyInTheScreenshotsFolderOpen) {
    write_file(root / "screenshots/a.png", "p");
    write_file(root / "screenshots/b.BMP", "p");
    write_file(root / "screenshots/notes.txt", "t");
    write_file(root / "screenshots/sub/c.png", "p");
    write_file(dir / "secret.png", "s");
    fs::create_symlink(dir / "secret.png", root / "screenshots/link.png");
    fs::create_directory_symlink(root / "screenshots", dir / "shots-link");
    fs::create_directories(root / "screenshots/folder.png");
    // Only PNG and BMP files, in any letter case, lying directly in screenshots and reached
    // without links or .. steps, are opened; a trailing slash on the install path is accepted.
    ASSERT_TRUE(open_shot(install, install + "/screenshots/a.png"));
    EXPECT_EQ(opened(), install + "/screenshots/a.png");
    ASSERT_TRUE(open_shot(install + "/", install + "/screenshots/b.BMP"));
    EXPECT_EQ(opened(), install + "/screenshots/b.BMP");
    // Refused in turn: a wrong extension, a subfolder, a missing file, a file link leading
    // outside, a folder with a picture's name, a .. detour back in, a linked screenshots folder
    // and a picture outside the install.
    for (const std::string& path : {install + "/screenshots/notes.txt", install + "/screenshots/sub/c.png",
                                   install + "/screenshots/gone.png", install + "/screenshots/link.png",
                                   install + "/screenshots/folder.png", install + "/screenshots/../screenshots/a.png",
                                   (dir / "shots-link/a.png").string(), (dir / "secret.png").string()}) {
        const auto refused = open_shot(install, path);
        EXPECT_EQ(refused ? "" : refused.error(), "not a screenshot") << path;
    }
    // None of the refused calls reached the opener, since opened() cleared the args left by the
    // accepted ones.
    EXPECT_EQ(testing::stand_in_args(bin, "xdg-open"), "");
}

TEST_F(InstallFolders, KeysFolderFromTheFileOrTheFolder) {
    write_file(dir / "keys/prod.keys", "k");
    write_file(root / "config.toml", "# header\n[tools]\nkeys_dir = \"/old\"\n");
    // Either the prod.keys file or its folder records the folder as keys_dir, replacing the old
    // value and keeping the header.
    for (const std::string& picked : {(dir / "keys/prod.keys").string(), (dir / "keys").string()}) {
        ASSERT_TRUE(record_dlc_keys(install, picked)) << picked;
        EXPECT_EQ(read_file(root / "config.toml"),
                  "# header\n[tools]\nkeys_dir = \"" + (dir / "keys").string() + "\"\n");
    }
    write_file(dir / "empty/title.keys", "");
    write_file(root / "config.toml", "before\n");
    // A folder holding only other key files is refused in both forms, and config.toml stays
    // untouched.
    for (const std::string& picked : {(dir / "empty").string(), (dir / "empty/title.keys").string()}) {
        const auto refused = record_dlc_keys(install, picked);
        EXPECT_EQ(refused ? "" : refused.error(), "No prod.keys found in that folder.");
    }
    EXPECT_EQ(read_file(root / "config.toml"), "before\n");

    write_file(dir / "blocker", "");
    // The install sits under a regular file, so writing config.toml fails.
    const auto unwritten = record_dlc_keys((dir / "blocker/install").string(), (dir / "keys").string());
    EXPECT_FALSE(unwritten);
}

}  // namespace
}  // namespace orvex
