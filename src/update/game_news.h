#pragma once
// The release notes of the game code the next build will use, for the Ready
// screen: from the game code's own notes.md, else from the cached releases feed.
// Never touches the network.
#include <optional>
#include <string>
#include <utility>

namespace orvex {

// The version text and its notes, or none.
std::optional<std::pair<std::string, std::string>> game_news(const std::optional<std::string>& resource_src,
                                                              const std::string& install);

}  // namespace orvex
