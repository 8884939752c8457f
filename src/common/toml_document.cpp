/*
 * Parses TOML with toml++; a thrown parse_error becomes no document.
 */
#include "common/toml_document.h"

namespace orvex {

std::optional<toml::table> parse_toml_document(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

}  // namespace orvex
