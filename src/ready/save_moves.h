#pragma once
// Moving the game's save folder and settings.ini between the install folder and
// the launcher's data folder, and pointing the game's game.ini at the new place.
#include "common/result.h"
#include "ready/game_settings.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvex {

// `to` is "install" or "appdata". Nothing is removed from the old place before
// the copies are made and game.ini points at them; a move that fails before that
// takes back what it put into the new place, so it can simply be tried again.
// A move stopped at any point (the launcher killed) is finished by the next try:
// a target holding exactly the saves of the old place is taken as this move's
// copy, and once game.ini names the target, the old place as a part of it. A
// target holding anything else is refused.
Status move_saves(const std::string& install, const std::string& to);
Status move_saves(const std::string& install, const std::string& to, const GameRunningTest& running);

// Copies a folder's contents into `to` (created as needed), descending into real
// folders only; files are copied through links and replace what is there. The
// first failure is returned as the system's error text; what was copied stays.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// game.ini with every ORVEX_SAVE= and ORVEX_SETTINGS_FILE= line set to the new
// values; "\n" line ends and a final line end.
std::string with_save_paths(std::string_view game_ini, std::string_view save, std::string_view settings);

}  // namespace orvex
