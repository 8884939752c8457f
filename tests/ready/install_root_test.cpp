/*
 * Tests find_install_root, which takes whatever the user picked and returns the install folder
 * holding the built game. A root is recognised by an executable named orvex at work/build, in game
 * or loose in the folder itself. The pick may be the root, the executable, a folder on the way to
 * it, or an entry directly in the root. The root comes back as a string, or nullopt when no built
 * game is near.
 */
#include "ready/install_root.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(InstallRoot, EveryPlaceInOrAroundABuiltInstallFindsTheRoot) {
    TempDir dir;
    const fs::path root = dir / "install";
    write_file(root / "work/build/orvex", "x");
    fs::create_directories(root / "game");
    fs::create_directories(root / "data/romfs");
    write_file(root / "config.toml", "");
    // Each pick is the root itself, an entry one step below it, or a point on the path to the
    // executable.
    for (const char* chosen : {"", "/work/build/orvex", "/work/build", "/work/build/", "/work", "/game",
                               "/data", "/config.toml"})
        EXPECT_EQ(find_install_root(root.string() + chosen), root.string()) << chosen;
    EXPECT_EQ(find_install_root(root.string() + "/"), root.string() + "/");  // the folder as it was chosen
    EXPECT_EQ(find_install_root((root / "data/romfs").string()), std::nullopt);  // two levels down
}

TEST(InstallRoot, GameFolderAndLooseExecutableLayouts) {
    TempDir dir;
    write_file(dir / "a/game/orvex", "x");
    EXPECT_EQ(find_install_root((dir / "a/game").string()), (dir / "a").string());
    EXPECT_EQ(find_install_root((dir / "a/game/orvex").string()), (dir / "a").string());
    write_file(dir / "b/orvex", "x");
    EXPECT_EQ(find_install_root((dir / "b").string()), (dir / "b").string());
    fs::create_directories(dir / "b/logs");
    EXPECT_EQ(find_install_root((dir / "b/logs").string()), (dir / "b").string());
    // A chosen executable is taken at its word, whatever its case.
    write_file(dir / "c/ORVEX", "x");
    EXPECT_EQ(find_install_root((dir / "c/ORVEX").string()), (dir / "c").string());
    // Folder case doesn't matter either when the executable itself is picked.
    write_file(dir / "d/WORK/Build/orvex", "x");
    EXPECT_EQ(find_install_root((dir / "d/WORK/Build/orvex").string()), (dir / "d").string());
}

TEST(InstallRoot, NothingBuiltNearby) {
    TempDir dir;
    // A config.toml alone doesn't make an install, whether the folder or the file is picked.
    write_file(dir / "empty/config.toml", "");
    EXPECT_EQ(find_install_root((dir / "empty").string()), std::nullopt);
    EXPECT_EQ(find_install_root((dir / "empty/config.toml").string()), std::nullopt);
    EXPECT_EQ(find_install_root((dir / "missing").string()), std::nullopt);
    fs::create_directories(dir / "folder/work/build/orvex");  // a folder is no executable
    EXPECT_EQ(find_install_root((dir / "folder").string()), std::nullopt);
}

}  // namespace
}  // namespace orvex
