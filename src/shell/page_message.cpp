/*
 * Turns the JSON text of a page message into a JSON value and then into a command call. The text
 * is first made valid UTF-8, then lone surrogate escapes inside strings are rewritten, then it is
 * parsed; a failed parse gives a discarded value, which invocation_from turns away because it is
 * not an object. The escape scan follows string boundaries by flipping on each unescaped quote, so
 * backslashes outside strings are copied untouched.
 */
#include "shell/page_message.h"

#include "common/json_parse.h"
#include "common/text.h"

#include <string>

namespace orvex {

namespace {

using json = nlohmann::json;

// The six characters written in place of every lone surrogate escape.
constexpr std::string_view replacement_escape = "\\ufffd";

// The code unit of a "\uXXXX" escape starting at `at`, or none.
std::optional<unsigned> unit_at(std::string_view text, size_t at) {
    // Six characters are needed: the backslash, the 'u' and four hex digits; a shorter tail or any
    // other escape gives none.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        // Hex digits accumulate from most significant, e.g. "d83d" gives 13, 216, 3459, 55357
        // (0xD83D).
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Every escape of a surrogate that is not half of a pair becomes "\ufffd".
std::string mend_lone_surrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Outside strings every character is copied, and a quote there opens a string; inside
        // strings only the backslash needs work, and an escaped quote never reaches the toggle
        // because the escape branch swallows both characters.
        if (!in_string || c != '\\') {
            if (c == '"') in_string = !in_string;
            out += c;
            continue;
        }
        const auto unit = unit_at(text, i);
        if (!unit || (!is_high_surrogate(*unit) && !is_low_surrogate(*unit))) {
            out.append(text.substr(i, 2));  // any other escape, kept as it is
            ++i;
            continue;
        }
        // A pair needs a high half directly followed by a low half escape; a low half first, or a
        // high half followed by anything else, counts as lone.
        const auto next = unit_at(text, i + 6);
        if (is_high_surrogate(*unit) && next && is_low_surrogate(*next)) {
            out.append(text.substr(i, 12));
            // Skips the twelve characters of the pair (eleven here plus the loop's own step).
            i += 11;
            continue;
        }
        out.append(replacement_escape);
        i += 5;
    }
    return out;
}

}  // namespace

json read_page_message(std::string_view json_text) {
    // Bytes that are not UTF-8 are replaced first, so the scan and the parser only ever see valid
    // UTF-8 text.
    const std::string text = is_valid_utf8(json_text) ? std::string(json_text) : utf8_lossy(json_text);
    return parse_json(mend_lone_surrogates(text)).value_or(json(json::value_t::discarded));
}

// The message is taken by value so that "args" can be moved out of it instead of copied.
std::optional<Invocation> invocation_from(json message) {
    if (!message.is_object()) return std::nullopt;
    auto name = message.find("cmd");
    if (name == message.end() || !name->is_string()) return std::nullopt;
    Invocation invocation;
    invocation.name = name->get<std::string>();
    // "bytes" wins over "args" when both are present; a "bytes" that is not an array still marks
    // the payload as bytes, with no bytes in it.
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        invocation.payload.is_bytes = true;
        if (bytes->is_array())
            for (const auto& b : *bytes)
                if (b.is_number_unsigned()) invocation.payload.bytes += static_cast<char>(b.get<unsigned>() & 0xff);
    } else if (auto args = message.find("args"); args != message.end()) {
        // With neither "bytes" nor "args" the payload stays as a default Invocation leaves it.
        invocation.payload.json = std::move(*args);
    }
    return invocation;
}

}  // namespace orvex
