/*
 * Tests for text helpers: Unicode-aware trimming and word splitting, UTF-8 checking and lossy
 * repair, line splitting, ASCII-only case-insensitive comparison and the "(os error N)" message
 * form.
 */
#include "common/os_error.h"
#include "common/text.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Non-breaking, ideographic and em spaces are trimmed just like ASCII space, tab and line ends.
TEST(Trim, UnicodeWhiteSpace) {
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"  a b \t\n", "a b"},
        {"\u00A0\u3000x\u2003", "x"},
        {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
        {"", ""},
        {" \r\n ", ""},
        {"\xFF  ", "\xFF"},  // invalid bytes are kept, white space around them goes
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

// C0 can never start valid UTF-8, so C0 AF gives one replacement per byte, while E2 80 is a
// cut-short sequence and gives one.
TEST(Utf8, LossyReplacesEachBadSequence) {
    EXPECT_TRUE(is_valid_utf8("h\u00e9\u2026"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\uFFFD" "b");
    EXPECT_EQ(utf8_lossy("\xE2\x80"), "\uFFFD");  // truncated sequence is one replacement
    EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\uFFFD\uFFFD");
}

// Lines end at \n, and only a single \r directly before it is dropped. A trailing \n starts no
// extra line, so "x\n" is one line and "" has none.
TEST(SplitLines, DropsOneCarriageReturn) {
    const auto lines = split_lines("a\r\nb\n\nc\r\r\nd\r");
    const std::vector<std::string_view> expected{"a", "b", "", "c\r", "d\r"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(split_lines("x\n").size(), 1u);
}

// Only A-Z and a-z fold, so É and é differ, and texts of different lengths never match.
TEST(AsciiCase, OnlyLettersFold) {
    EXPECT_TRUE(equal_ignoring_ascii_case("MyMod", "mymod"));
    EXPECT_FALSE(equal_ignoring_ascii_case("\u00C9", "\u00E9"));
    EXPECT_FALSE(equal_ignoring_ascii_case("a", "ab"));
}

// Takes either an errno value or a std::error_code and gives "<message> (os error N)", the form
// other tests compare against.
TEST(OsError, Template) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(std::make_error_code(std::errc::not_a_directory)), "Not a directory (os error 20)");
}

TEST(SplitWhiteSpace, Words) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_white_space("  a\tbb\u00A0\u3000c  "), (V{"a", "bb", "c"}));
    EXPECT_EQ(split_white_space(""), V{});
    EXPECT_EQ(split_white_space(" \n "), V{});
    EXPECT_EQ(split_white_space("x\xFF y"), (V{"x\xFF", "y"}));
}

}  // namespace
}  // namespace orvex
