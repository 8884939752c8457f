#pragma once
// Whole decimal numbers as the launcher reads them from tools and files: an
// optional sign, then ASCII digits only, at least one, no overflow, nothing else.
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex {

// An optional leading "+", then digits.
std::optional<uint64_t> parse_unsigned(std::string_view text);
std::optional<uint32_t> parse_unsigned32(std::string_view text);

// An optional leading "+" or "-", then digits.
std::optional<int64_t> parse_signed(std::string_view text);

}  // namespace orvex
