#pragma once
// Finding the built game in an install folder and asking it small questions.
#include "ready/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The first of work/build/orvex, game/orvex and orvex that is a file; else
// work/build/orvex, which then does not exist.
std::string game_executable_path(std::string_view install);

// What the game prints for --version, trimmed; empty when it prints nothing,
// cannot start or takes 5 seconds or more (it is killed then).
std::string game_version_text(const std::string& executable);

// The path that the game's own game.ini gives for `key` (without "="): an
// absolute value as it is, any other joined to work/build of the install.
std::optional<std::string> game_ini_path_value(std::string_view install, std::string_view key);

// The same, from the bytes of a game.ini of the install.
std::optional<std::string> game_ini_path_in(std::string_view game_ini, std::string_view install, std::string_view key);

// An icon file holds a few pictures of at most 256 by 256 pixels.
inline constexpr uint64_t icon_file_cap = 16ull << 20;

// The game's icon picture in a folder: icon.jpg, icon.png, or the first PNG
// inside orvex.ico (written out as icon.png, whole or not at all), or orvex.ico
// itself.
std::optional<std::string> pick_icon(std::string_view folder);

// The saved state, when its game is built; an empty icon is filled in memory.
std::optional<State> load_built_state();

}  // namespace orvex
