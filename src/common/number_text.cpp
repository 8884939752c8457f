/*
 * Parses decimal text digit by digit against an upper limit, so overflow is caught before it
 * happens; the parsers differ only in the sign they allow and the limit they pass.
 */
#include "common/number_text.h"

#include <limits>

namespace orvex {
namespace {

std::optional<uint64_t> digits_value(std::string_view digits, uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // With limit 255, value 25 and digit 6 give (255-6)/10 = 24, so 256 is refused before it
        // is computed.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return digits_value(text, std::numeric_limits<uint64_t>::max());
}

std::optional<uint32_t> parse_unsigned32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The 32-bit limit keeps the cast below from truncating.
    const auto value = digits_value(text, std::numeric_limits<uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<int64_t> parse_signed(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The magnitude of the smallest value is one more than that of the largest.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    const auto magnitude = digits_value(text, limit);
    if (!magnitude) return std::nullopt;
    if (!negative) return static_cast<int64_t>(*magnitude);
    // 0 - magnitude wraps in unsigned arithmetic, so the cast yields the negative value; a
    // magnitude of 2^63 becomes the smallest int64.
    return static_cast<int64_t>(0 - *magnitude);
}

}  // namespace orvex
