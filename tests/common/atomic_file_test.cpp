/*
 * Tests for create_folders and write_file_atomically against a real temporary folder. They cover
 * how paths with ".", ".." and repeated slashes are created and which leftover temporaries a write
 * removes. They also cover how symbolic links at the target are followed. Errors are compared as
 * text in the form "<message> (os error N)".
 */
#include "common/atomic_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The ID of a process that has ended and been reaped.
pid_t ended_process() {
    // The child calls _exit so it skips the parent's exit handlers and unflushed stdio buffers.
    // Until the system reuses the ID, it names no running process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ".." is not resolved away before creating: "up" is made on the way to "beside/x". The last case
// repeats the first, so folders that already exist are no error.
TEST(CreateFolders, EveryMissingAncestorWhateverThePieces) {
    TempDir dir;
    struct Case { const char* path; const char* made; };
    const Case cases[] = {
        {"new/./state", "new/state"},
        {"dot/.", "dot"},
        {"up/../beside/x", "beside/x"},
        {"doubled//slashes/./", "doubled/slashes"},
        {"new/./state", "new/state"},  // all there already
    };
    for (const auto& c : cases) {
        const auto made = create_folders(dir.text() + "/" + c.path);
        EXPECT_TRUE(made) << c.path << ": " << made.error();
        EXPECT_TRUE(fs::is_directory(dir / c.made)) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(dir / "up"));

    write_file(dir / "file", "x");
    // An existing file at the path fails with EEXIST text, and one part-way along fails with
    // ENOTDIR. The file is left as it was.
    EXPECT_EQ(create_folders(dir.text() + "/file").error(), "File exists (os error 17)");
    EXPECT_EQ(create_folders(dir.text() + "/file/./a/b").error(), "Not a directory (os error 20)");
    EXPECT_EQ(read_file(dir / "file"), "x");
}

TEST(WriteFileAtomically, RemovesTemporariesOfWritersThatAreGone) {
    TempDir dir;
    const pid_t gone = ended_process();
    const std::string stale = ".launcher.json.tmp-" + std::to_string(gone) + "-0";
    const std::string still_writing = ".launcher.json.tmp-" + std::to_string(::getppid()) + "-3";
    // Not temporaries of this file, or not in its form: left alone.
    const std::vector<std::string> others = {
        ".play.json.tmp-" + std::to_string(gone) + "-0",
        ".launcher.json.tmp-x-0",
        ".launcher.json.tmp-",
        "launcher.json.tmp-" + std::to_string(gone) + "-0",
    };
    for (const auto& name : others) write_file(dir / name, "kept");
    write_file(dir / stale, "half");
    write_file(dir / still_writing, "half");

    ASSERT_TRUE(write_file_atomically((dir / "launcher.json").string(), "{}"));
    // The listing also shows that the write leaves no temporary of its own behind.
    std::vector<std::string> expected = others;
    expected.push_back(still_writing);
    expected.push_back("launcher.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_EQ(read_file(dir / "launcher.json"), "{}");
}

TEST(WriteFileAtomically, ALinkIsFollowedAndKept) {
    TempDir dir;
    fs::create_directories(dir / "real");
    // A dangling link, and a chain of two ending in one: the file named at the
    // end is written, and every link stays a link.
    fs::create_symlink("real/state.json", dir / "link.json");
    fs::create_symlink("link.json", dir / "chain.json");
    ASSERT_TRUE(write_file_atomically((dir / "link.json").string(), "first"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(read_file(dir / "real/state.json"), "first");
    ASSERT_TRUE(write_file_atomically((dir / "chain.json").string(), "second"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(read_file(dir / "real/state.json"), "second");

    // An absolute target in a missing folder fails as a plain write would.
    fs::create_symlink(dir / "missing/state.json", dir / "far.json");
    // No folder is created for a link's target, and the link is not replaced by a file.
    EXPECT_EQ(write_file_atomically((dir / "far.json").string(), "x").error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_symlink(dir / "far.json"));

    // A link pointing at itself fails with ELOOP text and stays a link.
    fs::create_symlink("loop.json", dir / "loop.json");
    EXPECT_EQ(write_file_atomically((dir / "loop.json").string(), "x").error(),
              "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(fs::is_symlink(dir / "loop.json"));
}

}  // namespace
}  // namespace orvex
