#include "common/decimal.h"

#include <charconv>

namespace orvex {

std::optional<uint64_t> parse_unsigned_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars alone would also take a leading "-" for some types; digits only here.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int64_t> parse_signed_decimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (negative && !text.empty() && text.front() == '+') return std::nullopt;
    const auto magnitude = parse_unsigned_decimal(text);
    // The smallest value's magnitude is one more than the largest value's.
    const uint64_t limit = uint64_t{1} << 63;
    if (!magnitude || *magnitude > limit - (negative ? 0 : 1)) return std::nullopt;
    return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}

}  // namespace orvex
