/*
 * Writes text as a double-quoted string, escaping it byte by byte. Multi-byte UTF-8 passes
 * unchanged because each of its bytes is 0x80 or above.
 */
#include "common/quoted_text.h"

namespace orvex {

void append_quoted(std::string& out, std::string_view text, QuoteStyle style) {
    const bool toml = style == QuoteStyle::toml;
    const char* hex = toml ? "0123456789ABCDEF" : "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || (toml && byte == 0x7F)) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace orvex
