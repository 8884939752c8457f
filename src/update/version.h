#pragma once
// Versions of the launcher, the game code and the built game, and the manifest
// (release.toml) at the root of every game-code folder.
#include "common/result.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;

    auto operator<=>(const Version&) const = default;
    std::string text() const;  // X.Y.Z
};

// The launcher's own version as it is built in (from the project version), line
// break included.
inline constexpr std::string_view launcher_version_text = ORVEX_VERSION "\n";
Version current_launcher_version();

// "v1.2.3", " 1 . 2 . 3 ", "+1.2.3" and "1.2.3.4" read; "1.2", "V1.2.3" and "1.2.3-beta" do not.
std::optional<Version> parse_version(std::string_view text);

// The X.Y.Z shape an installed version must have: three dot-separated runs of
// ASCII digits that read as a version ("01.2.3" passes; "1.2", "1..3" do not).
bool is_plain_version(std::string_view text);

// The version after the first word "Recomp" of the built game's version line.
std::optional<Version> game_version_from_text(std::string_view text);

// The version text of `folder`/release.toml exactly as written, or why the game
// code there can't be used by this launcher.
Result<std::string> read_release_toml(const std::string& folder);

}  // namespace orvex
