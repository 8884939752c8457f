/*
 * Checks how load_build_target reads a TOML build description: the built-in one, the [title]
 * application_id as up to 16 hex digits, and the [dlc] table that maps digest strings to unsigned
 * decimal add-on indices. Irregular values fall back to zero or are dropped. Text that can't be
 * read throws a runtime_error that names target.toml.
 */
#include "check/build_target.h"
#include "check/number_text.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(BuildTarget, BuiltInDescription) {
    const BuildTarget target = load_build_target();
    EXPECT_EQ(title_id_text(target.application_id), "0100A5E00B31C000");
    // The expected texts show that the update id is the application id plus 0x800. Add-on 100 is
    // the application id plus 0x1000 plus 0x64.
    EXPECT_EQ(title_id_text(update_title_id(target)), "0100A5E00B31C800");
    EXPECT_EQ(title_id_text(addon_title_id(target, 100)), "0100A5E00B31D064");
    EXPECT_EQ(target.romfs_bytes, 9081468053u);
    std::vector<uint32_t> indices;
    // target.dlc is keyed by digest, so each key must be 64 lowercase hex characters, and the
    // indices come from the values.
    for (const auto& [digest, index] : target.dlc) {
        indices.push_back(index);
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 100}));
}

std::string with_dlc(const std::string& dlc_lines) {
    return "[title]\napplication_id = \"0100A5E00B31C000\"\n[dlc]\n" + dlc_lines;
}

TEST(BuildTarget, AddOnKeysAreUnsignedDecimal) {
    // Only "+7" and "4294967295" survive. Letters, the empty key, a minus sign, 4294967296 (one
    // past the uint32 range) and a non-string value are all left out.
    const BuildTarget target = load_build_target(with_dlc(
        "\"+7\" = \"seven\"\n\"x\" = \"x\"\n\"\" = \"empty\"\n\"-1\" = \"minus\"\n\"4294967296\" = \"big\"\n"
        "\"4294967295\" = \"max\"\n\"3\" = 3\n"));
    const std::map<std::string, uint32_t> expected{{"seven", 7}, {"max", 4294967295u}};
    EXPECT_EQ(target.dlc, expected);
    EXPECT_EQ(target.romfs_bytes, 0u);  // no [extracted]
}

TEST(BuildTarget, SameDigestKeepsTheKeySortingLast) {
    // "100" sorts before "11", so 11 wins.
    const BuildTarget target = load_build_target(with_dlc("\"11\" = \"same\"\n\"100\" = \"same\"\n"));
    // Both keys name one digest, so only one entry remains in the map.
    EXPECT_EQ(target.dlc.at("same"), 11u);
}

TEST(BuildTarget, IrregularValuesFallBack) {
    struct Case { std::string title; uint64_t id; };
    // A "0x" prefix, a bare integer, a "-" sign, an empty string and 17 digits all give 0. A "+"
    // sign is accepted, and leading zeros past 16 digits still parse.
    const Case cases[] = {
        {"application_id = \"0x0100A5E00B31C000\"", 0},
        {"application_id = 72243101209853952", 0},
        {"application_id = \"+ff\"", 0xFF},
        {"application_id = \"\"", 0},
        {"application_id = \"-1\"", 0},
        {"application_id = \"1FFFFFFFFFFFFFFFF\"", 0},
        {"application_id = \"ffffffffffffffff\"", UINT64_MAX},
        {"application_id = \"00000000000000000001\"", 1},
    };
    for (const auto& c : cases) {
        const BuildTarget target =
            load_build_target("[title]\n" + c.title + "\n[extracted]\nromfs_bytes = \"5\"\ndlc = 3\n");
        EXPECT_EQ(target.application_id, c.id) << c.title;
        EXPECT_EQ(target.romfs_bytes, 0u);
    }
    // A dlc key read before any section header does not fill target.dlc.
    EXPECT_TRUE(load_build_target("dlc = 1\n[title]\napplication_id = \"1\"\n").dlc.empty());
}

TEST(BuildTarget, DefectsOfTheTextStopTheCaller) {
    // Each of these throws: an unclosed header, a file without [title], a [title] without
    // application_id, and a bare top-level title key.
    for (const std::string text : {"[title", "[main]\nx = 1\n", "[title]\nid = \"1\"\n", "title = 5\n"}) {
        try {
            load_build_target(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("target.toml"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace orvex
