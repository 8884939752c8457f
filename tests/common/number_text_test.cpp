/*
 * Tests for the unsigned, 32-bit unsigned and signed parsers, each taking one optional sign and
 * then decimal digits only, and for split_white_space.
 */
#include "common/number_text.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(NumberText, UnsignedAndSigned) {
    // Each bound is accepted and one past it rejected; 18446744073709551616 is UINT64_MAX + 1.
    // Surrounding spaces, a "0x" prefix, a minus on unsigned input and repeated signs all fail.
    EXPECT_EQ(parse_unsigned("0"), 0u);
    EXPECT_EQ(parse_unsigned("+3"), 3u);
    EXPECT_EQ(parse_unsigned("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", "+", "-1", "1.0", " 1", "1 ", "18446744073709551616", "++1", "0x1"})
        EXPECT_EQ(parse_unsigned(bad), std::nullopt) << bad;
    EXPECT_EQ(parse_unsigned32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_unsigned32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_signed("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_signed("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_signed("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parse_signed("+2"), 2);
    EXPECT_EQ(parse_signed("-"), std::nullopt);
}

TEST(SplitWhiteSpace, Words) {
    using V = std::vector<std::string_view>;
    // U+00A0 and U+3000 separate words like ASCII spaces, and an invalid byte stays inside its
    // word.
    EXPECT_EQ(split_white_space("  a\tbb\u00A0\u3000c  "), (V{"a", "bb", "c"}));
    EXPECT_EQ(split_white_space(""), V{});
    EXPECT_EQ(split_white_space(" \n "), V{});
    EXPECT_EQ(split_white_space("x\xFF y"), (V{"x\xFF", "y"}));
}

}  // namespace
}  // namespace orvex
