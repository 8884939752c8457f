#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex {

// The whole text as an unsigned 64-bit decimal number: an optional leading "+",
// then at least one digit 0-9 and nothing else; overflow gives none.
std::optional<uint64_t> parse_unsigned_decimal(std::string_view text);

// The same for a signed 64-bit number: an optional leading "+" or "-", then digits.
std::optional<int64_t> parse_signed_decimal(std::string_view text);

}  // namespace orvex
