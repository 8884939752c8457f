#pragma once
// Unpacking a game-code zip, chosen by the player or downloaded, within limits:
// game code is tens of megabytes, so a zip that says it unpacks to gigabytes, or
// to more than the install folder's drive has free, is refused before anything
// is written, and the unpacking itself stops at what the zip declared.
#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// No game code unpacks to more than this.
inline constexpr uint64_t game_zip_unpack_cap = 2ull << 30;

struct GameZipWords {
    std::string_view what;           // "That zip", "The update": how the sentences name the zip
    std::string_view unpack_failed;  // the sentence for a zip that cannot be read or unpacked
};

// Unpacks `zip` into the existing folder `folder`. Fails with a sentence when the
// zip declares more than `cap` bytes or more than the free space where `folder`
// lies, else with `words.unpack_failed` when the zip cannot be read or unpacked.
Status unpack_game_zip(const std::string& zip, const std::string& folder, const GameZipWords& words,
                       uint64_t cap = game_zip_unpack_cap);

}  // namespace orvex
