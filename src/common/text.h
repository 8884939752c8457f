#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid sequence becomes U+FFFD, as a lossy UTF-8 decoder does.
std::string utf8_lossy(std::string_view bytes);

// Trims Unicode white space (White_Space property) from both ends of UTF-8 text.
std::string_view trim(std::string_view text);
// The same at the start only.
std::string_view trim_start(std::string_view text);

// Splits at "\n", dropping one "\r" before each "\n". A final line feed does not
// start another line; the empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Splits at runs of Unicode white space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text with the ASCII letters A-Z made lower case; every other byte kept (the
// names and texts compared this way only ever match on ASCII).
std::string ascii_lower(std::string_view text);

// The parts with `glue` between each two.
std::string join_texts(const std::vector<std::string>& parts, std::string_view glue);

// Environment variable as text when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace orvex
