#pragma once
// Cuts a tool's output line to a fixed length, so that a tool printing without
// line breaks costs the launcher and the page no more than that length.
#include <string>
#include <string_view>

namespace orvex {

// Put after a line that was cut.
inline constexpr std::string_view cut_mark = "…";

// The longest line the page's log and a failure's error text get.
inline constexpr size_t log_line_limit = 16 * 1024;

// `line` when it holds at most `limit` bytes; otherwise its first `limit` bytes or
// fewer, ending at a character boundary, followed by the cut mark.
std::string cut_line(std::string_view line, size_t limit);

}  // namespace orvex
