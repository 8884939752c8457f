#pragma once
// Downloading the game code a game offer names: only from the project's own
// release downloads, proved by its SHA-256 digest, unpacked, its manifest
// checked, then installed into the install's game-code store with its notes.
#include "common/app.h"
#include "common/result.h"
#include "update/verified_download.h"

#include <cstdint>
#include <string>

namespace orvex {

// No download holds more than this.
inline constexpr uint64_t game_download_cap = 1ull << 30;

struct GameDownload {
    std::string install;
    std::string version;
    std::string url;
    std::string sha256;
    std::string notes;
};

// The one URL game code `version` is downloaded from.
std::string game_download_url(const std::string& version);

// Looked at once before the download: none starts while a build runs.
Status game_download_allowed(const App& app);

// The blocking work, in the install's store taken for it alone (a second install
// or download there meanwhile is refused); answers the version.
Result<std::string> download_game_update(const GameDownload& request, const Progress& progress,
                                         uint64_t cap = game_download_cap);

}  // namespace orvex
