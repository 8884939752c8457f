#pragma once
// A text as a double-quoted string value: the quote, the backslash and control
// characters escaped, everything else written unchanged. JSON strings and TOML
// basic strings share these rules; TOML also needs DEL escaped.
#include <string>
#include <string_view>

namespace orvex {

enum class QuoteStyle { json, toml };

void append_quoted(std::string& out, std::string_view text, QuoteStyle style);

}  // namespace orvex
