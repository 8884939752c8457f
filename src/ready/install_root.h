#pragma once
// Finding the install folder around a file or folder the player chose: the
// built game's executable, its work/build or game folder, the root itself or a
// folder directly inside it all lead to the same root.
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The install root for `chosen`, or none when no built game is in or around it.
std::optional<std::string> find_install_root(std::string_view chosen);

}  // namespace orvex
