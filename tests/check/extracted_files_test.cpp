/*
 * Checks extracted_files, which tells whether a folder already holds data/exefs/main and a
 * data/romfs tree of exactly the target's RomFS size. The target here expects 10 bytes, so one
 * byte short or one byte over fails. A missing main or a missing RomFS folder also fails.
 */
#include "check/extracted_files.h"

#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(ExtractedFiles, MainAndTheExactRomFSSize) {
    const std::string target = testing::target_text({}, 10);
    struct Case {
        const char* name;
        bool main;
        std::string romfs;  // one file's bytes; empty for no RomFS folder
        bool extracted;
    } cases[] = {
        {"complete", true, "0123456789", true},
        {"one byte short", true, "012345678", false},
        {"one byte over", true, "0123456789a", false},
        {"no main", false, "0123456789", false},
        {"no romfs", true, "", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.main) write_file(dir / "data/exefs/main", "m");
        if (!c.romfs.empty()) write_file(dir / "data/romfs/sub/file.bin", c.romfs);
        EXPECT_EQ(extracted_files(dir.text(), target), c.extracted) << c.name;
    }
}

}  // namespace
}  // namespace orvex
