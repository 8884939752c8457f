/*
 * Reads and compares X.Y.Z versions. parse_version is the one reader behind the launcher's
 * built-in version, the strict installed-version check and the built game's version line.
 * read_release_toml uses it to refuse game code that asks for a newer launcher.
 */
#include "update/version.h"

#include <cstdint>

#include "common/file_text.h"
#include "common/decimal.h"
#include "common/path_text.h"
#include "common/text.h"


#include <toml++/toml.h>

namespace orvex {

std::string Version::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Relies on the built-in text parsing; its trailing line break is trimmed off first.
Version current_launcher_version() { return *parse_version(launcher_version_text); }

std::optional<Version> parse_version(std::string_view text) {
    // Any run of leading 'v' is dropped after trimming, so "vv1.2.3" reads too.
    text = trim(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    uint32_t numbers[3];
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if (dot == std::string_view::npos && i < 2) return std::nullopt;
        const auto number = parse_unsigned_decimal(trim(text.substr(0, dot)));
        if (!number || *number > UINT32_MAX) return std::nullopt;
        numbers[i] = *number;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return Version{numbers[0], numbers[1], numbers[2]};
}

bool is_plain_version(std::string_view text) {
    size_t dots = 0;
    for (const char c : text) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    // The character scan keeps out the spaces and the leading v that parse_version would accept.
    return dots == 2 && parse_version(text).has_value();
}

std::optional<Version> game_version_from_text(std::string_view text) {
    const auto words = split_white_space(text);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "Recomp") continue;
        // Only the first "Recomp" counts; a bad word after it gives none, and later words are not
        // searched.
        if (i + 1 == words.size()) return std::nullopt;
        return parse_version(words[i + 1]);
    }
    return std::nullopt;
}

Result<std::string> read_release_toml(const std::string& folder) {
    const auto text = read_file(join_path(folder, "release.toml"));
    if (!text || !is_valid_utf8(*text)) return fail("no release.toml");

    toml::table manifest;
    try {
        manifest = toml::parse(*text);
    } catch (const toml::parse_error& error) {
        return fail("release.toml: " + std::string(error.description()));
    }
    const auto version = manifest["version"].value<std::string>();
    if (!manifest["version"].is_string() || !version) return fail("release.toml: no version");

    const auto* protocol = manifest["protocol"].as_integer();
    // A protocol of 3 or more refuses the game code whatever min_launcher says. An unreadable
    // min_launcher counts as 0.0.0 and so refuses nothing.
    const bool protocol_too_new = protocol && protocol->get() >= 3;
    Version min_launcher;
    if (const auto* min_text = manifest["min_launcher"].as_string())
        min_launcher = parse_version(min_text->get()).value_or(Version{});
    if (protocol_too_new || min_launcher > current_launcher_version())
        return fail("game update " + *version + " needs launcher " + min_launcher.text() + " or newer");
    return *version;
}

}  // namespace orvex
