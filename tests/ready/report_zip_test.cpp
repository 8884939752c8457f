/*
 * Tests zip_archive, which returns the bytes of a ZIP holding each name and data entry stored
 * uncompressed, or an error when the format's 16-bit counts would overflow. A Python reader from
 * the test support reads the result back. Name, method, CRC and bytes of each entry must match,
 * alongside fixed header bytes and the exact sizes of the records.
 */
#include "ready/report_zip.h"

#include "support/python_zip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::latin1_bytes;
using testing::read_zip_with_python;
using testing::TempDir;
using testing::write_file;

TEST(ZipCrc32, KnownValues) {
    EXPECT_EQ(zip_crc32(""), 0u);
    EXPECT_EQ(zip_crc32("123456789"), 0xCBF43926u);
}

// The entries cover every byte value, data larger than 65535 bytes, a non-ASCII name inside nested
// folders, and an empty file.
TEST(ZipArchive, ReadBackByPython) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    const std::vector<ZipEntry> entries = {
        {"report.txt", "line one\r\nline two\r\n"},
        {"log.txt", binary},
        {"save/slot 1/caf\u00e9.bin", std::string(70000, 'x')},
        {"save/empty.bin", ""},
    };
    auto archive = zip_archive(entries);
    ASSERT_TRUE(archive) << archive.error();

    TempDir dir;
    write_file(dir / "report.zip", *archive);
    const auto read = read_zip_with_python(dir / "report.zip");
    ASSERT_TRUE(read.is_object()) << "python could not read the archive";
    EXPECT_TRUE(read["bad"].is_null()) << read["bad"];
    ASSERT_EQ(read["entries"].size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& got = read["entries"][i];
        EXPECT_EQ(got["name"], entries[i].name);
        EXPECT_EQ(got["method"], 0);  // stored
        EXPECT_EQ(got["crc"], zip_crc32(entries[i].data));
        EXPECT_EQ(latin1_bytes(got["data"]), entries[i].data) << entries[i].name;
    }
    EXPECT_EQ(read["entries"][3]["crc"], 0);
}

TEST(ZipArchive, HeaderFieldsAsFixed) {
    auto archive = zip_archive({{"a", "xy"}});
    ASSERT_TRUE(archive);
    const std::string local = archive->substr(0, 30);
    // Signature, version 20, UTF-8 flag, stored, time 0, date 1980-01-01.
    EXPECT_EQ(local.substr(0, 14), std::string("PK\x03\x04\x14\x00\x00\x08\x00\x00\x00\x00\x21\x00", 14));
    // The total is a 30-byte local header, a 1-byte name and 2 data bytes, then a 46-byte central
    // entry with its 1-byte name, then the 22-byte end record: 102 bytes.
    EXPECT_EQ(archive->size(), 30u + 1 + 2 + 46 + 1 + 22);
    // End record: one entry, central directory of 47 bytes at offset 33, no comment.
    EXPECT_EQ(archive->substr(archive->size() - 22),
              std::string("PK\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x2f\x00\x00\x00\x21\x00\x00\x00\x00\x00", 22));
    // With no entries, the archive is the end record alone.
    EXPECT_EQ(zip_archive({})->size(), 22u);
}

TEST(ZipArchive, RefusesWhatTheFormatCannotHold) {
    // 65536 entries is one more than the entry count field can hold.
    std::vector<ZipEntry> many(65536);
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "save/" + std::to_string(i);
    auto refused = zip_archive(many);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the report has 65536 files, more than the 65,535 a ZIP archive can hold");

    many.pop_back();  // exactly 65,535 still fits
    EXPECT_TRUE(zip_archive(many));

    // A 65536-byte name is one past what the name length field allows.
    EXPECT_EQ(zip_archive({{std::string(65536, 'n'), ""}}).error(),
              "a file name in the report is too long for a ZIP archive");
}

}  // namespace
}  // namespace orvex
