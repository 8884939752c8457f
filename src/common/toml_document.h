#pragma once
// A TOML text read as a document, for the places that only go on when it is one.
#include <optional>
#include <string_view>

#include <toml++/toml.h>

namespace orvex {

// The parsed document, or none when the text is not TOML.
std::optional<toml::table> parse_toml_document(std::string_view text);

}  // namespace orvex
