/*
 * Tests the disk-space helpers: path_size adds up the bytes under a path, reclaimable_paths lists
 * the build folders that may be deleted, and paths_overlap tells whether one path lies within the
 * other.
 */
#include "ready/install_space.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvex {
namespace {

using testing::TempDir;

namespace fs = std::filesystem;

// Writes count bytes of x and creates the parent folders, so every size is known exactly.
void write_bytes(const fs::path& path, size_t count) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

TEST(PathSize, FileFolderAndMissing) {
    TempDir dir;
    write_bytes(dir.path() / "one", 7);
    write_bytes(dir.path() / "tree/a", 3);
    write_bytes(dir.path() / "tree/sub/b", 5);
    fs::create_symlink(dir.path() / "one", dir.path() / "link");
    EXPECT_EQ(path_size((dir.path() / "one").string()), 7u);
    EXPECT_EQ(path_size((dir.path() / "link").string()), 7u);  // a link to a file counts the file
    // 3 + 5 from both levels of the tree.
    EXPECT_EQ(path_size((dir.path() / "tree").string()), 8u);
    // A missing path counts as zero rather than failing.
    EXPECT_EQ(path_size((dir.path() / "missing").string()), 0u);
}

TEST(ReclaimablePaths, SixFoldersInOrder) {
    // The names are joined as text onto the given root, so nothing needs to exist.
    EXPECT_EQ(reclaimable_paths("/games/o4"),
              (std::vector<std::string>{"/games/o4/work/recomp", "/games/o4/work/build/obj", "/games/o4/work/deps",
                                        "/games/o4/work/shaders/asm", "/games/o4/work/nca",
                                        "/games/o4/builder/toolchain"}));
}

TEST(PathsOverlap, Cases) {
    TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(dir.path() / "a/inner");
    fs::create_directories(dir.path() / "ab");
    fs::create_symlink(dir.path() / "a", dir.path() / "alias");
    // Containment goes by whole path components, so ab is not inside a; either order counts, and a
    // trailing slash changes nothing.
    struct Case {
        std::string a, b;
        bool overlap;
    } cases[] = {
        {root + "/a/inner", root + "/a", true},
        {root + "/a", root + "/a/inner", true},
        {root + "/a", root + "/a/", true},
        {root + "/ab", root + "/a", false},
        {root + "/alias/inner", root + "/a", true},  // links are resolved
        {"/", "", true},
        {"", "/x", true},
        {root + "/a", "", false},
        {root + "/missing/x", root + "/missing", true},  // not resolvable: compared as given
    };
    for (const Case& c : cases) EXPECT_EQ(paths_overlap(c.a, c.b), c.overlap) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace orvex
