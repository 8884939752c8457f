/*
 * Tests page preparation for each load. fresh_nonce gives a 32-digit lowercase hexadecimal token.
 * prepare_page puts the token in place of every __ORVEX_STYLE_NONCE__ and adds it to style-src.
 * Without a placeholder, the base policy stays.
 */
#include "shell/page_policy.h"

#include <gtest/gtest.h>

#include <set>

namespace orvex {
namespace {

constexpr const char* base_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "img-src 'self' asset: asset://localhost data:";

// Fifty draws must hold no repeat; 32 hex digits span 128 bits.
TEST(PagePolicy, NoncesAreFreshHexadecimal) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string nonce = fresh_nonce();
        ASSERT_EQ(nonce.size(), 32u);
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(PagePolicy, StyleNonceReplacesEveryPlaceholderAndJoinsTheStyleDirective) {
    auto page = prepare_page(R"(<style nonce="__ORVEX_STYLE_NONCE__"></style><i>__ORVEX_STYLE_NONCE__</i>)", "ab12",
                             "asset://localhost");
    EXPECT_EQ(page.body, R"(<style nonce="ab12"></style><i>ab12</i>)");
    EXPECT_EQ(page.policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-ab12'; font-src 'self'; "
              "img-src 'self' asset: asset://localhost data:");
}

// The placeholder must match in full. Text missing its trailing underscores is left alone and adds
// no nonce.
TEST(PagePolicy, PageWithoutPlaceholderKeepsTheBasePolicy) {
    auto page = prepare_page("<p>__ORVEX_STYLE_NONCE</p>", "ab12", "asset://localhost");
    EXPECT_EQ(page.body, "<p>__ORVEX_STYLE_NONCE</p>");
    EXPECT_EQ(page.policy, base_policy);
    EXPECT_EQ(prepare_page("", "n", "asset://localhost").body, "");
}

}  // namespace
}  // namespace orvex
