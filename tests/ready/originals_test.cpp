/*
 * Tests for picking and deleting a dump's originals once a build has copied them, and for clearing
 * a build's intermediate folders. Each test fills a temporary folder and points the fixture's
 * State at parts of it, in "folders" or "files" mode. It then checks what originals_list and
 * list_originals offer against what delete_originals removes and counts in bytes. Links are
 * removed as links, and a deletion stops at its first failure with a sentence naming the path.
 */
#include "ready/originals.h"

#include "common/json_text.h"
#include "ready/path_removal.h"
#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A known add-on NSP for the test's own target description.
const std::string addon_body = "add-on two";
// An NSP holding one NCA of addon_body, whose digest the fixture's target lists, so a file with
// these bytes counts as a known add-on.
std::string addon_nsp() { return testing::pfs0({{"content.nca", testing::nca(addon_body)}}); }

class Originals : public ::testing::Test {
protected:
    TempDir dir;
    // The target knows only this one add-on, so any other NSP in a dlc folder goes unrecognised.
    const std::string target = testing::target_text({{2, testing::body_digest(addon_body)}});
    State state = State::all_empty();

    Originals() { state.install = (dir / "install").string(); }
    std::string at(const char* relative) const { return (dir / relative).string(); }
    std::vector<std::string> listed() const { return originals_list(state, target); }
};

// In folders mode the ExeFS is offered file by file, but the RomFS is offered as one folder sized
// by its contents (3 + 2 = 5).
TEST_F(Originals, FoldersModeListsExeFSFilesInTableOrderThenRomFS) {
    state.mode = "folders";
    write_file(dir / "dump/exefs/sdk", "12345");
    write_file(dir / "dump/exefs/main", "1234567");
    write_file(dir / "dump/exefs/readme.txt", "keep");
    write_file(dir / "dump/romfs/a/b.bin", "123");
    write_file(dir / "dump/romfs/c.bin", "12");
    // The keys path is given but never offered or deleted.
    state.paths = {{"exefs", at("dump/exefs")}, {"romfs", at("dump/romfs")}, {"keys", at("dump/keys")}};
    write_file(dir / "dump/keys/prod.keys", "k");
    // main comes before sdk though sdk was written first, and readme.txt is left out.
    EXPECT_EQ(listed(), (std::vector<std::string>{at("dump/exefs/main"), at("dump/exefs/sdk"), at("dump/romfs")}));
    const auto files = list_originals(state, target);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(compact_json(to_json(files[2])), R"({"path":")" + at("dump/romfs") + R"(","size":5})");

    auto deleted = delete_originals(state, target);
    ASSERT_TRUE(deleted) << deleted.error();
    // Bytes freed: main 7, sdk 5 and the RomFS folder 5.
    EXPECT_EQ(*deleted, 7u + 5u + 5u);
    EXPECT_TRUE(fs::exists(dir / "dump/exefs/readme.txt"));  // the folder stays for it
    EXPECT_FALSE(fs::exists(dir / "dump/romfs"));
    EXPECT_TRUE(fs::exists(dir / "dump/keys/prod.keys"));

    fs::remove(dir / "dump/exefs/readme.txt");
    // Nothing is left to free, yet the ExeFS folder is removed once readme.txt no longer keeps it.
    EXPECT_EQ(*delete_originals(state, target), 0u);
    EXPECT_FALSE(fs::exists(dir / "dump/exefs"));  // empty now, so removed
}

TEST_F(Originals, FilesModeAddonsAndOverlapsWithTheInstall) {
    state.mode = "files";
    write_file(dir / "dump/update.nsp", "u");
    write_file(dir / "dump/dlc/two.nsp", addon_nsp());
    write_file(dir / "dump/dlc/unknown.nsp", "?");
    write_file(dir / "dump/dlc/notes.txt", "");
    state.paths = {{"base", at("dump/gone.nsp")}, {"update", at("dump/update.nsp")}, {"dlc", at("dump/dlc")},
                   {"exefs", at("dump")}};
    // The missing base and the exefs path are dropped; from dlc only two.nsp is offered, matching
    // the target's add-on.
    EXPECT_EQ(listed(), (std::vector<std::string>{at("dump/update.nsp"), at("dump/dlc/two.nsp")}));

    // A RomFS chosen inside the install, or around it, is never offered.
    state.mode = "folders";
    state.paths = {{"romfs", at("install/data/romfs")}};
    write_file(dir / "install/data/romfs/x", "x");
    EXPECT_TRUE(listed().empty());
    // dir contains the install, so it is refused as well.
    state.paths = {{"romfs", dir.text()}};
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(*delete_originals(state, target), 0u);
    EXPECT_TRUE(fs::exists(dir / "install/data/romfs/x"));

    // With no install, only what resolves to the root is dropped.
    state.install.clear();
    // Without an install only "/" is dropped, and a folder named install is offered.
    state.paths = {{"romfs", "/"}};
    EXPECT_TRUE(listed().empty());
    state.paths = {{"romfs", at("install/data/romfs")}};
    EXPECT_EQ(listed(), std::vector<std::string>{at("install/data/romfs")});
}

TEST_F(Originals, LinksAreRemovedAsLinksAndTheirTargetsKept) {
    write_file(dir / "player/own/big.bin", std::string(1000, 'x'));
    write_file(dir / "player/base.nsp", std::string(500, 'b'));
    write_file(dir / "dump/romfs/real.bin", "1234");
    fs::create_directory_symlink(dir / "player/own", dir / "dump/romfs/linked");
    fs::create_directory_symlink(dir / "player/own", dir / "dump/romfs-link");
    fs::create_symlink(dir / "player/base.nsp", dir / "dump/base.nsp");
    const auto link_bytes = [&](const char* link) { return fs::read_symlink(dir / link).string().size(); };

    state.mode = "folders";
    state.paths = {{"romfs", at("dump/romfs")}};
    auto deleted = delete_originals(state, target);
    ASSERT_TRUE(deleted);
    // real.bin's 4 bytes plus the linked folder's link, whose size is the length of its stored
    // absolute target; player/own itself is kept.
    EXPECT_EQ(*deleted, 4u + (dir / "player/own").string().size());
    EXPECT_FALSE(fs::exists(dir / "dump/romfs"));

    state.paths = {{"romfs", at("dump/romfs-link")}};
    // The chosen RomFS is itself a link: the offer sizes the 1000 bytes behind it, but deleting
    // frees only the link.
    EXPECT_EQ(list_originals(state, target).at(0).size, 1000u);  // the offer measures what it points to
    EXPECT_EQ(*delete_originals(state, target), link_bytes("dump/romfs-link"));

    state.mode = "files";
    state.paths = {{"base", at("dump/base.nsp")}};
    const auto base_link = link_bytes("dump/base.nsp");
    EXPECT_EQ(*delete_originals(state, target), base_link);
    EXPECT_FALSE(fs::is_symlink(dir / "dump/base.nsp"));
    EXPECT_EQ(fs::file_size(dir / "player/base.nsp"), 500u);
    EXPECT_EQ(fs::file_size(dir / "player/own/big.bin"), 1000u);
}

TEST_F(Originals, AFailedDeletionStopsWithTheSentence) {
    // The system refuses to remove anything of /proc, even for root.
    state.mode = "folders";
    write_file(dir / "dump/exefs/main", "m");
    write_file(dir / "dump/exefs/sdk", "s");
    state.paths = {{"exefs", at("dump/exefs")}, {"romfs", "/proc/self/fdinfo"}};
    auto deleted = delete_originals(state, target);
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(deleted.error().starts_with("couldn't delete /proc/self/fdinfo (")) << deleted.error();
    EXPECT_TRUE(deleted.error().ends_with(")")) << deleted.error();
    EXPECT_FALSE(fs::exists(dir / "dump/exefs/main"));  // what went before stays deleted
    EXPECT_TRUE(fs::exists(dir / "dump/exefs"));

    write_file(dir / "dump/file", "f");
    const Removal under_a_file = remove_path_tree(at("dump/file/x"));
    // A system error reads as its message followed by "(os error N)"; here the path's parent is a
    // file.
    EXPECT_EQ(under_a_file.status.error(), "Not a directory (os error 20)");
}

TEST_F(Originals, FreeSpaceRemovesTheBuildsIntermediateFoldersOnly) {
    const fs::path install = dir / "install";
    EXPECT_EQ(free_space(install.string()), 0u);
    write_file(install / "work/recomp/a.c", "1234");
    write_file(install / "work/build/obj/a.o", "12");
    write_file(install / "work/build/orvex", "game");
    write_file(install / "builder/toolchain/bin/cc", "1");
    write_file(dir / "player/data.bin", std::string(300, 'x'));
    fs::create_directories(install / "work/deps");
    fs::create_directory_symlink(dir / "player", install / "work/deps/linked");
    fs::create_directory_symlink(dir / "player", install / "work/nca");
    const uint64_t links = 2 * (dir / "player").string().size();
    // 4 (a.c) + 2 (a.o) + 1 (cc) + the two links; the 4-byte game in work/build stays, and the
    // 300-byte file behind the links is untouched.
    EXPECT_EQ(free_space(install.string()), 4u + 2u + 1u + links);
    EXPECT_EQ(fs::file_size(dir / "player/data.bin"), 300u);
    EXPECT_TRUE(fs::exists(install / "work/build/orvex"));
    EXPECT_FALSE(fs::exists(install / "work/recomp"));
    // A second run finds nothing to free.
    EXPECT_EQ(free_space(install.string()), 0u);
}

}  // namespace
}  // namespace orvex
