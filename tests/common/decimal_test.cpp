/*
 * Table test for parse_signed_decimal: one optional sign, then only decimal digits, within
 * int64_t. INT64_MAX + 1 and INT64_MIN - 1 fail, as do empty text, a lone sign, two signs, leading
 * space and a decimal point.
 */
#include "common/decimal.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(ParseSignedDecimal, Table) {
    struct Case { const char* text; std::optional<int64_t> want; };
    const Case cases[] = {
        {"2", 2}, {"+2", 2}, {"-2", -2}, {"007", 7},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt}, {"-+1", std::nullopt},
        {"--1", std::nullopt}, {" 1", std::nullopt}, {"1.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_signed_decimal(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace orvex
