/*
 * Works on UTF-8 byte by byte. sequence_length checks one sequence at a time against the
 * well-formed byte ranges; is_valid_utf8, utf8_lossy, the trimmers and split_white_space all step
 * through text with it. decode turns a checked sequence into a code point for the White_Space
 * test. Line splitting, joining, ASCII case folding and the environment lookup need no decoding.
 */
#include "common/text.h"

#include <cstdint>
#include <cstdlib>

namespace orvex {
namespace {

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
// For an invalid start, `bad` receives the length of the maximal prefix to replace.
size_t sequence_length(std::string_view s, size_t at, size_t& bad) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    // bad starts at 1, so a lone invalid lead byte is replaced on its own.
    bad = 1;
    if (b0 < 0x80) return 1;
    size_t need;
    // After some leads the second byte's range narrows: E0 and F0 exclude overlong forms, ED
    // excludes surrogates and F4 excludes code points past U+10FFFF. C0, C1 and F5 and above are
    // never leads.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
    else if (b0 == 0xED) { need = 2; hi = 0x9F; }
    else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) { need = 3; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    for (size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end of the text is invalid; bad then covers only the bytes
        // already accepted.
        if (at + k >= s.size()) return 0;
        const unsigned char b = byte(at + k);
        const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (b < low || b > high) return 0;
        // bad grows with each valid continuation, so E2 82 followed by "A" replaces E2 82 as one
        // unit and keeps the "A".
        bad = k + 1;
    }
    return need + 1;
}

// len must come from sequence_length. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
uint32_t decode(std::string_view s, size_t at, size_t len) {
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    size_t bad;
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = sequence_length(bytes, i, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t bad;
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = sequence_length(bytes, i, bad);
        if (len == 0) {
            // This appends U+FFFD in UTF-8, then skips the whole maximal invalid prefix.
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string_view trim_start(std::string_view text) {
    size_t bad;
    size_t start = 0;
    while (start < text.size()) {
        const size_t len = sequence_length(text, start, bad);
        if (len == 0 || !is_white_space(decode(text, start, len))) break;
        start += len;
    }
    return text.substr(start);
}

std::string_view trim(std::string_view text) {
    size_t bad;
    // start comes from trim_start, so the backward scan never re-enters the trimmed front.
    const size_t start = text.size() - trim_start(text).size();
    size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last sequence.
        size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 && end - begin < 4) --begin;
        const size_t len = sequence_length(text, begin, bad);
        // The loop stops unless a valid sequence ends exactly at end, so a stray continuation byte
        // or other invalid bytes stay in the result.
        if (len != end - begin || !is_white_space(decode(text, begin, len))) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a "\r" before a "\n" is dropped: "a\r\nb\r" gives "a" and "b\r".
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // After the final "\n", start equals the size, so no empty line follows. "a\n\nb" gives
        // "a", "" and "b".
        start = end + 1;
    }
    return lines;
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view glue) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined.append(glue);
        joined += parts[i];
    }
    return joined;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    size_t bad;
    size_t word_start = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        const size_t len = sequence_length(text, i, bad);
        // Invalid bytes count as word characters and are stepped over by their replacement length.
        const size_t step = len == 0 ? bad : len;
        const bool white = len != 0 && is_white_space(decode(text, i, len));
        if (white && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, i - word_start));
            word_start = std::string_view::npos;
        } else if (!white && word_start == std::string_view::npos) {
            word_start = i;
        }
        i += step;
    }
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    // An unset value and a value that is not UTF-8 both give none.
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace orvex
