/*
 * Tests the theme catalogue: which ids are legal, how a display name is taken from a theme file's
 * first line, how the listing orders themes, and how a theme's CSS is read and its folder found.
 * Listing puts the built-in "recomp" first, then sorts folder themes by lower-cased display name,
 * and that order must not change with the C library's LC_CTYPE locale. Reading refuses any id that
 * fails the id rule, even one that names a real file through a path. Folder lookup prefers the
 * resource folder's "themes" and only otherwise the development folder.
 */
#include "themes/themes.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <clocale>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::TempDir;
using testing::write_file;

// Fixture themes live under the folder given by the ORVEX_FIXTURES_DIR macro; several tests below
// depend on its exact files.
const fs::path fixture_themes = fs::path(ORVEX_FIXTURES_DIR) / "themes";

// Reduces a listing to its ids so order checks don't also compare names.
std::vector<std::string> ids(const std::vector<Theme>& themes) {
    std::vector<std::string> out;
    for (const auto& t : themes) out.push_back(t.id);
    return out;
}

// The cases pin the rule: lower-case ASCII letters, digits and hyphens, from 1 to 40 bytes; 41
// bytes, upper case, underscores, dots, slashes, blanks and non-ASCII are all refused.
TEST(ThemeId, Rule) {
    EXPECT_TRUE(is_theme_id("a"));
    EXPECT_TRUE(is_theme_id("sunset-glow-2"));
    EXPECT_TRUE(is_theme_id(std::string(40, 'x')));
    for (const std::string& bad : std::vector<std::string>{"", "Sunset", "sun_set", "sun.set", "a/b", "a b", "caf\u00e9", "..", std::string(41, 'x')})
        EXPECT_FALSE(is_theme_id(bad)) << bad;
}

// A name comes only from a comment that opens the first line (leading blanks and a CRLF ending are
// fine) with the exact label "name:"; its text is trimmed, and anything else, an empty value
// included, falls back to the id passed in.
TEST(ThemeName, FirstLineComment) {
    struct Case { const char* text; const char* name; };
    const Case cases[] = {
        {"/*   name:   Sunset Glow   */\nbody{}", "Sunset Glow"},
        {"  /* name: Tabbed */  \r\nbody{}", "Tabbed"},
        {"/* name: x*/", "x"},
        {"/* name:*/\n", "id"},            // nothing after the label
        {"/* name:   */\n", "id"},
        {"/**/\n", "id"},                  // the bare four-byte comment
        {"/*/\n", "id"},                   // marks would overlap
        {"body{}\n/* name: Later */\n", "id"},
        {"/* Name: Capital */\n", "id"},
        {"/* name : Spaced */\n", "id"},
        {"/* title: Other */\n", "id"},
        {"", "id"},
    };
    // Every case passes "id", so an expected name of "id" marks the fallback.
    for (const auto& c : cases) EXPECT_EQ(theme_display_name("id", c.text), c.name) << c.text;
}

// Puts a locale named `name` in place for LC_CTYPE (the C.UTF-8 data under that
// name: GLib picks its casing rules by the locale's name) and the old one back after.
class NamedCtypeLocale {
public:
    // Needs the system's C.utf8 data at this path; fs::copy throws if it is missing, which fails
    // the test rather than skipping it.
    explicit NamedCtypeLocale(const std::string& name) {
        fs::copy("/usr/lib/locale/C.utf8", dir_ / name, fs::copy_options::recursive);
        // The string setlocale returns may be overwritten by its next call, so it is copied into
        // old_ before the switch.
        old_ = std::setlocale(LC_CTYPE, nullptr);
        // LOCPATH has to point at dir_ while setlocale below looks the name up; locpath lives only
        // to the end of this constructor.
        testing::ScopedEnv locpath("LOCPATH", dir_.text());
        // Stays false when the C library refuses the name; the test asserts on it so an unchanged
        // locale can't pass unnoticed.
        active_ = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
    }
    // The body runs before members are destroyed, so the old locale is back in place before dir_
    // and its copied data go away.
    ~NamedCtypeLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
    bool active() const { return active_; }

private:
    TempDir dir_;
    std::string old_;
    bool active_ = false;
};

// "Ice" before "jade" in every locale: a Turkish one would lower "I" to a dotless
// "ı", whose bytes sort after "j".
TEST(ListThemes, OrderIsTheSameInEveryLocale) {
    TempDir folder;
    write_file(folder / "jade.css", "/* name: jade */\n");
    write_file(folder / "ice.css", "/* name: Ice */\n");
    write_file(folder / "iz.css", "/* name: \u0130z */\n");     // capital I with a dot
    write_file(folder / "sigma.css", "/* name: \u039F\u03A3 */\n");  // final sigma: U+03C2 sorts before U+03C3
    write_file(folder / "sigma-mid.css", "/* name: \u039F\u03A3\u0391 */\n");
    // The order is fixed once and must come out the same in the default locale and in each named
    // one.
    const std::vector<std::string> expected = {"recomp", "ice", "iz", "jade", "sigma", "sigma-mid"};
    EXPECT_EQ(ids(list_themes_in(folder.path())), expected);
    // Turkish and Lithuanian both have their own casing rules for i, so a sort that followed
    // LC_CTYPE would move these names.
    for (const char* locale : {"tr_TR.UTF-8", "lt_LT.UTF-8"}) {
        NamedCtypeLocale named(locale);
        ASSERT_TRUE(named.active()) << locale;
        EXPECT_EQ(ids(list_themes_in(folder.path())), expected) << locale;
    }
}

// Relies on the fixture folder's files; "recomp" leads with its fixed name whatever the folder
// holds.
TEST(ListThemes, FixtureFolderSortedWithBuiltInFirst) {
    const auto themes = list_themes_in(fixture_themes);
    ASSERT_FALSE(themes.empty());
    EXPECT_EQ(themes.front(), (Theme{"recomp", "ORVEX Recomp"}));

    // "Alpha" and "alpha" share a lower-case form, so they keep the folder's order.
    std::vector<std::string> alphas;
    // The folder's own iteration order is read here because equal sort keys keep it, and the test
    // can't know that order in advance.
    for (const auto& entry : fs::directory_iterator(fixture_themes)) {
        const auto stem = entry.path().stem().string();
        if (stem == "a-first" || stem == "a-second") alphas.push_back(stem);
    }
    ASSERT_EQ(alphas.size(), 2u);
    // The order follows display names, not ids: "b-theme" is named "beta", so it comes after
    // "bare-comment" though its id, with '-' below 'a', would sort first.
    const std::vector<std::string> expected = {
        "recomp", alphas[0], alphas[1], "bare-comment", "b-theme", "capital-label", "empty",
        std::string(40, 'b'), "ocean", "only-label", "second-line", "sunset-glow"};
    EXPECT_EQ(ids(themes), expected);

    const auto find = [&](const std::string& id) {
        for (const auto& t : themes)
            if (t.id == id) return t.name;
        return std::string("<missing>");
    };
    EXPECT_EQ(find("sunset-glow"), "Sunset Glow");
    EXPECT_EQ(find("b-theme"), "beta");
    EXPECT_EQ(find("ocean"), "Ocean");
    // These fixtures hold a label with no value, a bare comment, a name on the second line and a
    // capitalised label, so each falls back to its id.
    EXPECT_EQ(find("only-label"), "only-label");
    EXPECT_EQ(find("bare-comment"), "bare-comment");
    EXPECT_EQ(find("second-line"), "second-line");
    EXPECT_EQ(find("capital-label"), "capital-label");
}

// An absent folder setting, an empty folder and a folder that doesn't exist all give just the
// built-in theme, never an error.
TEST(ListThemes, NoFolderOrEmptyFolderGivesBuiltInOnly) {
    const std::vector<Theme> builtin = {{"recomp", "ORVEX Recomp"}};
    EXPECT_EQ(list_themes_in(std::nullopt), builtin);
    TempDir dir;
    EXPECT_EQ(list_themes_in(dir.path()), builtin);
    EXPECT_EQ(list_themes_in(dir / "missing"), builtin);
}

// Lower-cased, "zebra" is a prefix of "zebra long" and so comes first, and both precede the
// accented name.
TEST(ListThemes, NonAsciiNamesSortByLowerCase) {
    TempDir dir;
    write_file(dir / "one.css", "/* name: \u00c9clair */\n");  // É sorts as é, after plain letters
    write_file(dir / "two.css", "/* name: zebra */\n");
    write_file(dir / "three.css", "/* name: Zebra Long */\n");  // a prefix comes first
    EXPECT_EQ(ids(list_themes_in(dir.path())), (std::vector<std::string>{"recomp", "two", "three", "one"}));
}

// The file comes back byte for byte, its name comment included; with no folder only "recomp" can
// be read, as empty CSS.
TEST(ReadTheme, AnswersAndRefusals) {
    auto css = read_theme_in(fixture_themes, "sunset-glow");
    ASSERT_TRUE(css) << css.error();
    EXPECT_EQ(*css, "/*   name:   Sunset Glow   */\n:root { --accent: #f80; }\n");

    EXPECT_EQ(read_theme_in(std::nullopt, "recomp").value(), "");
    EXPECT_EQ(read_theme_in(std::nullopt, "sunset-glow").error(), "no themes folder");
    // This path would reach a real fixture file, yet it is refused as not a theme because it fails
    // the id rule.
    EXPECT_EQ(read_theme_in(fixture_themes, "../themes/sunset-glow").error(), "not a theme");
    EXPECT_EQ(read_theme_in(fixture_themes, "sun.set").error(), "not a theme");
    EXPECT_EQ(read_theme_in(fixture_themes, "").error(), "not a theme");

    // Listed with its upper-case extension, but read by the lower-case one.
    EXPECT_EQ(read_theme_in(fixture_themes, "ocean").error(),
              "can't read the theme (No such file or directory (os error 2))");
    // rfind from position 0 is a starts-with test; only the prefix is fixed, since the detail
    // after it comes from the failed read of a file that isn't UTF-8.
    EXPECT_EQ(read_theme_in(fixture_themes, "not-utf8").error().rfind("can't read the theme (", 0), 0u);
}

// The resource folder's "themes" wins when it is a directory; otherwise the development folder is
// used if it exists, and nothing if it doesn't.
TEST(ThemesDir, ResourceFolderThenDevelopmentFolder) {
    TempDir resources, development;
    EXPECT_EQ(themes_dir_from(resources.path(), development.path()), development.path());
    EXPECT_EQ(themes_dir_from(resources.path(), resources / "missing"), std::nullopt);
    fs::create_directory(resources / "themes");
    EXPECT_EQ(themes_dir_from(resources.path(), development.path()), resources / "themes");
    // No resource folder at all: not even the development folder is tried.
    EXPECT_EQ(themes_dir_from({}, development.path()), std::nullopt);

    // A file named themes is not a folder.
    TempDir other;
    // themes exists here but as an empty file, so lookup moves on to the development folder, which
    // is missing.
    write_file(other / "themes", "");
    EXPECT_EQ(themes_dir_from(other.path(), other / "missing"), std::nullopt);
}

// list_themes and read_theme take the folder from the app's resources, so "mint" is found under
// resources/themes and listed after the built-in.
TEST(ThemesDir, CommandsUseTheAppsResourceFolder) {
    TempDir resources;
    write_file(resources / "themes" / "mint.css", "/* name: Mint */\n.x{}\n");
    FakeApp app;
    app.resources = resources.path();
    EXPECT_EQ(list_themes(app), (std::vector<Theme>{{"recomp", "ORVEX Recomp"}, {"mint", "Mint"}}));
    EXPECT_EQ(read_theme(app, "mint").value(), "/* name: Mint */\n.x{}\n");
    EXPECT_EQ(to_json(Theme{"mint", "Mint"}).dump(), R"({"id":"mint","name":"Mint"})");
}

}  // namespace
}  // namespace orvex
