/*
 * Table tests for parsing version strings, for this launcher's version and version ordering, for
 * taking a game version from a build description, and for reading release.toml from a directory.
 * Cases that need a file write it into a fresh temporary directory.
 */
#include "update/version.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(ParseVersion, Table) {
    struct Case { std::string text; std::optional<Version> want; };
    // Leading "v"s, spaces, a plus sign, leading zeros, extra components and a trailing newline
    // are all tolerated. Three numeric parts each fitting in 32 bits are required, so 4294967295
    // passes, 4294967296 fails, and uppercase "V" fails.
    const Case cases[] = {
        {"v1.2.3", Version{1, 2, 3}},
        {"vv1.2.3", Version{1, 2, 3}},
        {" 1 . 2 . 3 ", Version{1, 2, 3}},
        {"+1.2.3", Version{1, 2, 3}},
        {"01.2.3", Version{1, 2, 3}},
        {"1.2.3.4", Version{1, 2, 3}},
        {"4294967295.0.0", Version{4294967295u, 0, 0}},
        {"1.6.2\n", Version{1, 6, 2}},
        {"1.2", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2.-3", std::nullopt},
        {"1.+.3", std::nullopt},
        {"4294967296.0.0", std::nullopt},
        {"V1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.want) << c.text;
}

TEST(ParseVersion, LauncherAndOrder) {
    // 1.6.2 is the version the launcher offers in update_check_test are compared against.
    EXPECT_EQ(current_launcher_version(), (Version{1, 6, 2}));
    EXPECT_LT((Version{1, 6, 2}), (Version{1, 6, 3}));
    EXPECT_LT((Version{1, 9, 9}), (Version{2, 0, 0}));
    EXPECT_EQ((Version{1, 4, 0}).text(), "1.4.0");
}

TEST(GameVersionFromText, Table) {
    struct Case { std::string text; std::optional<Version> want; };
    // "Recomp" must match case exactly. Tabs, no-break spaces, doubled spaces, a "v" and trailing
    // text are accepted, but garbage between "Recomp" and the version fails.
    const Case cases[] = {
        {"Orvexia 4 Recomp 1.4.0", Version{1, 4, 0}},
        {"Orvexia\t4\u00A0Recomp  v1.4.0 (linux)", Version{1, 4, 0}},
        {"Orvexia 4 recomp 1.4.0", std::nullopt},
        {"Orvexia 4 Recomp", std::nullopt},
        {"Orvexia 4 Recomp garbage Recomp 1.4.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(game_version_from_text(c.text), c.want) << c.text;
}

TEST(ReadReleaseToml, Table) {
    struct Case { std::string toml; std::string want; bool ok; };
    // A min_launcher above 1.6.2 or protocol 3 is refused with a message, while wrongly typed or
    // unparsable fields are ignored. The version is returned verbatim, spaces included, and is
    // only read from the top-level table.
    const Case cases[] = {
        {"version = \"1.4.0\"\nprotocol = 2\nmin_launcher = \"1.6.2\"\n", "1.4.0", true},
        {"version = \"1.4.0\"\nmin_launcher = \"1.6.3\"\n", "game update 1.4.0 needs launcher 1.6.3 or newer", false},
        {"version = \"1.4.0\"\nprotocol = 3\n", "game update 1.4.0 needs launcher 0.0.0 or newer", false},
        {"version = \"1.4.0\"\nprotocol = \"3\"\n", "1.4.0", true},
        {"version = \"1.4.0\"\nprotocol = 2.5\n", "1.4.0", true},
        {"version = \"1.4.0\"\nmin_launcher = \"v1.6\"\n", "1.4.0", true},
        {"version = \"1.4.0\"\nmin_launcher = 7\n", "1.4.0", true},
        {"version = 3\n", "release.toml: no version", false},
        {"name = \"x\"\n", "release.toml: no version", false},
        {"", "release.toml: no version", false},
        {"version = \" 1.2.3 \"\n", " 1.2.3 ", true},
        {"[tools]\nversion = \"1.0.0\"\n", "release.toml: no version", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "release.toml", c.toml);
        const auto got = read_release_toml(dir.text());
        ASSERT_EQ(got.ok(), c.ok) << c.toml << (got.ok() ? *got : got.error());
        EXPECT_EQ(got.ok() ? *got : got.error(), c.want) << c.toml;
    }
}

// A missing file and invalid UTF-8 both report "no release.toml", while a syntax error gives a
// "release.toml: " message other than the no-version one.
TEST(ReadReleaseToml, MissingBadUtf8AndSyntax) {
    TempDir dir;
    EXPECT_EQ(read_release_toml(dir.text()).error(), "no release.toml");
    write_file(dir / "release.toml", "version = \"1.0.0\"\n# \xFF\n");
    EXPECT_EQ(read_release_toml(dir.text()).error(), "no release.toml");
    write_file(dir / "release.toml", "version = \n");
    const auto got = read_release_toml(dir.text());
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().starts_with("release.toml: ")) << got.error();
    EXPECT_NE(got.error(), "release.toml: no version");
}

}  // namespace
}  // namespace orvex
