/*
 * Tests for read_file and read_file_text. Each case makes one kind of entry in a fresh temporary
 * folder, reads it with a 64-byte cap, and compares either the bytes or the error text.
 */
#include "common/file_text.h"

#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A cap of 64 admits exactly 64 bytes and rejects 65. Links are followed, so a link to a file
// reads its target, while /dev/zero, a folder or a FIFO is refused by type. The FIFO case returns
// even though no writer exists.
TEST(ReadFile, OnlyRegularFilesWithinTheirCap) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string want;  // the bytes, or the error text
        bool ok;
    };
    const Case cases[] = {
        {"a text", [](const fs::path& p) { write_file(p, "a = 1\n"); }, "a = 1\n", true},
        {"an empty file", [](const fs::path& p) { write_file(p, ""); }, "", true},
        {"exactly the cap", [](const fs::path& p) { write_file(p, std::string(64, 'x')); }, std::string(64, 'x'), true},
        {"a link to a file", [](const fs::path& p) {
             write_file(p.string() + ".real", "linked");
             fs::create_symlink(p.string() + ".real", p);
         }, "linked", true},
        {"one byte over the cap", [](const fs::path& p) { write_file(p, std::string(65, 'x')); },
         "the file is larger than 64 bytes", false},
        {"a FIFO with no writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file", false},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file",
         false},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file", false},
        {"nothing there", [](const fs::path&) {}, "No such file or directory (os error 2)", false},
    };
    for (const auto& c : cases) {
        // A fresh folder per case keeps each made entry from meeting the previous one.
        TempDir dir;
        const fs::path path = dir / "file";
        c.make(path);
        const auto got = read_file(path.string(), 64);
        ASSERT_EQ(got.ok(), c.ok) << c.name;
        EXPECT_EQ(got.ok() ? *got : got.error(), c.want) << c.name;
    }
}

// read_file_text applies text_file_cap and also requires valid UTF-8; a lone 0xFF byte gives the
// standard library's error text.
TEST(ReadFile, TextsAreCappedAtAFewMiB) {
    TempDir dir;
    write_file(dir / "big.toml", std::string(text_file_cap + 1, 'x'));
    EXPECT_FALSE(read_file_text((dir / "big.toml").string()).ok());
    write_file(dir / "bad.toml", "\xff");
    EXPECT_EQ(read_file_text((dir / "bad.toml").string()).error(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace orvex
