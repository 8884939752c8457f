#pragma once
// Numbers written as text in the target description and in the names of a dump's
// files: an optional leading "+", then only digits of the radix. Anything else,
// an empty text, a lone sign, or a value above the maximum gives none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

std::optional<uint64_t> parse_hex_u64(std::string_view text);
std::optional<uint32_t> parse_decimal_u32(std::string_view text);

// 16 upper-case hexadecimal digits with leading zeros, as title IDs are shown.
std::string title_id_text(uint64_t id);

}  // namespace orvex
