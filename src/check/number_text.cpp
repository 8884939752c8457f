/*
 * Parses hexadecimal and decimal number texts with overflow checks, and prints title IDs as 16
 * fixed-width hexadecimal digits.
 */
#include "check/number_text.h"

#include "common/decimal.h"

#include <cstdio>

namespace orvex {
std::optional<uint64_t> parse_hex_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // The check runs before the shift. "1" followed by 15 zeros fills all 64 bits, so a 17th
        // digit is rejected. Leading zeros never trip it, so "00" followed by 16 digits still
        // parses.
        if (value >> 60 != 0) return std::nullopt;  // one more digit would not fit
        value = value << 4 | digit;
    }
    return value;
}

std::optional<uint32_t> parse_decimal_u32(std::string_view text) {
    const auto value = parse_unsigned_decimal(text);
    // The shared decimal parser may return a larger value, so anything above UINT32_MAX is refused
    // here.
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::string title_id_text(uint64_t id) {
    char text[17];
    // Sixteen digits plus the terminator fill the 17 bytes, and no 64-bit value needs more, so
    // nothing is cut off.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(id));
    return text;
}

}  // namespace orvex
