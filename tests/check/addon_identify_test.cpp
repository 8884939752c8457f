/*
 * Checks how add-on files are recognised. A candidate content NCA inside an NSP, or inside the
 * game part of an XCI for identify_dlc, is hashed by its body, and the digest is looked up in a
 * build target's table of add-on indices. The fixture writes PFS0 images into a TempDir and uses a
 * target text where index 7 maps to kBody's digest and 100 to that of pack. check_dlc_file adds
 * reasons for a refusal, and the last test covers the NSP suffix rule and title ids.
 */
#include "check/addon_identify.h"
#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <variant>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::ImageEntry;

const std::string kBody = "add-on seven's body";

class AddonTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<ImageEntry>& entries) {
        const std::string path = dir / name;
        testing::write_file(path, testing::pfs0(entries));
        return path;
    }
    // An add-on NSP as ticket-removal tools leave it: any name, any header.
    std::vector<ImageEntry> addon(std::string_view body, char owner = 'A') {
        // Only the content NCA carries the owner letter; the metadata NCA and the ticket stay the
        // same.
        return {{"meta.cnmt.nca", testing::nca(body, 'M')},
                {"content.nca", testing::nca(body, owner)},
                {"x.tik", testing::ticket(0x10004, 0)}};
    }
    testing::TempDir dir;
    const std::string target = testing::target_text({{7, testing::body_digest(kBody)}, {100, testing::body_digest("pack")}});
};

TEST_F(AddonTest, RecognisedByTheBodyWhateverTheHeader) {
    // The target is loaded once and reused here, while dlc_index_of_file takes the target text
    // itself.
    const BuildTarget loaded = load_build_target(target);
    // Header letters A and B give the same index, as only the body is hashed.
    EXPECT_EQ(identify_dlc(write("a.nsp", addon(kBody, 'A')), loaded), 7u);
    EXPECT_EQ(identify_dlc(write("b.nsp", addon(kBody, 'B')), loaded), 7u);
    EXPECT_EQ(dlc_index_of_file(write("c.nsp", addon("pack")), target), 100u);
    EXPECT_EQ(dlc_index_of_file(dir / "a.nsp"), std::nullopt);  // the built-in target knows no test bodies
    const auto xci = dir / "d.xci";
    testing::write_file(xci, testing::xci_with_game(addon(kBody)));
    EXPECT_EQ(identify_dlc(xci, loaded), 7u);
}

TEST_F(AddonTest, OnlyCandidateNcasAreHashed) {
    // An NCA of exactly 0xC00 bytes has no body; one of 0xC01 has a body of one byte.
    const std::string one = testing::target_text({{2, testing::body_digest("")}, {3, testing::body_digest("z")}});
    // The empty body's digest is in the table under index 2, yet nothing matches: an NCA with no
    // body is not a candidate.
    EXPECT_EQ(dlc_index_of_file(write("empty-body.nsp", {{"c.nca", testing::nca("")}}), one), std::nullopt);
    EXPECT_EQ(dlc_index_of_file(write("one-byte.nsp", {{"c.nca", testing::nca("z")}}), one), 3u);
    // Not candidates: metadata NCA, upper-case suffix, over 256 MiB by the table.
    EXPECT_EQ(dlc_index_of_file(write("meta.nsp", {{"c.cnmt.nca", testing::nca(kBody)}}), target), std::nullopt);
    EXPECT_EQ(dlc_index_of_file(write("upper.nsp", {{"c.NCA", testing::nca(kBody)}}), target), std::nullopt);
    // 0x10000001 is 256 MiB plus one byte as stated in the PFS0 table, one over the limit; exactly
    // 0x10000000 is allowed.
    EXPECT_EQ(dlc_index_of_file(write("huge.nsp", {{"c.nca", testing::nca(kBody), 0x10000001}}), target),
              std::nullopt);
    EXPECT_EQ(dlc_index_of_file(write("limit.nsp", {{"c.nca", testing::nca(kBody), 0x10000000}}), target), 7u)
        << "a stated size past the file's end hashes what is there";
}

TEST_F(AddonTest, FirstMatchingCandidateWins) {
    // b.nca is the first to match; c.nca would have given 100.
    EXPECT_EQ(dlc_index_of_file(write("two.nsp", {{"a.nca", testing::nca("other")}, {"b.nca", testing::nca(kBody)},
                                                  {"c.nca", testing::nca("pack")}}), target), 7u);
}

TEST_F(AddonTest, DamagedFilesAreNotRecognised) {
    std::string truncated = testing::pfs0({{"x.tik", testing::ticket(0x10004, 0)}, {"c.nca", testing::nca(kBody)}});
    // The shortened body hashes to a different digest, so no index comes back.
    truncated.pop_back();  // the content NCA's last byte
    testing::write_file(dir / "cut.nsp", truncated);
    EXPECT_EQ(dlc_index_of_file(dir / "cut.nsp", target), std::nullopt);
    testing::write_file(dir / "junk.nsp", "junk");
    EXPECT_EQ(dlc_index_of_file(dir / "junk.nsp", target), std::nullopt);
    EXPECT_EQ(dlc_index_of_file(dir / "missing.nsp", target), std::nullopt);
    // An entry stating 0x1000 bytes where the file holds none.
    EXPECT_EQ(dlc_index_of_file(write("wrap.nsp", {{"c.nca", "", 0x1000}}), target), std::nullopt);
}

TEST_F(AddonTest, SingleFileCheckReasons) {
    // A folder with an .nsp name.
    std::filesystem::create_directory(dir / "folder.nsp");
    write("upper.NSP", addon(kBody));
    // An XCI under an .nsp name: check_dlc_file refuses it, though identify_dlc reads XCI files.
    testing::write_file(dir / "card.nsp", testing::xci_with_game(addon(kBody)));
    testing::write_file(dir / "text.nsp", "hello");
    // Both layouts, one with an over-limit program NCA and one with only an over-limit metadata
    // NCA, are expected to be reported as the game or an update.
    write("game.nsp", {{"program.nca", "", 0x10000001}, {"meta.cnmt.nca", testing::nca("m")}});
    write("meta-huge.nsp", {{"meta.cnmt.nca", "", 0x10000001}});
    write("other.nsp", addon("someone else's"));
    write("no-ext", addon(kBody));
    write(".nsp", addon(kBody));

    struct Case { std::string name; std::variant<uint32_t, std::string> expected; };
    const Case cases[] = {
        {"upper.NSP", 7u},
        {"folder.nsp", "The game only reads .nsp files"},
        {"no-ext", "The game only reads .nsp files"},
        {".nsp", "The game only reads .nsp files"},
        {"card.nsp", "Can't be read as an NSP file"},
        {"text.nsp", "Can't be read as an NSP file"},
        {"missing.nsp", "Can't be read as an NSP file"},
        {"game.nsp", "The game or an update, not an add-on"},
        {"meta-huge.nsp", "The game or an update, not an add-on"},
        {"other.nsp", "Not a known copy of an add-on of this game"},
    };
    // The suffix check ignores case, so upper.NSP passes; a name that is only .nsp fails like a
    // folder or a name with no suffix.
    for (const auto& c : cases) {
        const auto result = check_dlc_file(dir / c.name, target);
        if (std::holds_alternative<uint32_t>(c.expected)) {
            ASSERT_TRUE(result) << c.name << ": " << result.error();
            EXPECT_EQ(*result, std::get<uint32_t>(c.expected));
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), std::get<std::string>(c.expected)) << c.name;
        }
    }
}

TEST(AddonNames, ExtensionAndTitleId) {
    EXPECT_TRUE(has_nsp_extension("/a/b.NsP"));
    EXPECT_TRUE(has_nsp_extension("x.y.nsp"));
    // In ..nsp the stem is a dot, so it counts; .nsp alone has no stem, and in /a.nsp/.. the last
    // part is .. itself.
    EXPECT_TRUE(has_nsp_extension("..nsp"));
    EXPECT_FALSE(has_nsp_extension(".nsp"));
    EXPECT_FALSE(has_nsp_extension("nsp"));
    EXPECT_FALSE(has_nsp_extension("a.nsp.part"));
    EXPECT_FALSE(has_nsp_extension("/a.nsp/.."));
    // The last three hex digits carry the index: 10 gives 00A and 100 gives 064.
    EXPECT_EQ(dlc_title_id(10), "0100A5E00B31D00A");
    EXPECT_EQ(dlc_title_id(100), "0100A5E00B31D064");
}

}  // namespace
}  // namespace orvex
