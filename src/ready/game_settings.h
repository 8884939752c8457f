#pragma once
// The three lines of the game's settings.ini that the launcher reads and rewrites
// (the two cheat switches and the window mode), so that the page and the game's
// own menu change the same thing, and where that file and the save folder are.
#include "ready/records.h"
#include "common/result.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The save folder and settings.ini: in the data folder when the saves mode is
// exactly "appdata", in the install folder for any other value.
struct SaveLocations {
    std::string save_dir;
    std::string settings_file;
};
SaveLocations save_locations(std::string_view install, std::string_view saves);

inline constexpr std::array<std::string_view, 2> cheat_keys = {"ORVEX_CHEAT_CRANK", "ORVEX_CHEAT_COINS"};
inline constexpr std::string_view window_key = "ORVEX_WINDOW";

// The refusal of every command that must not run beside the game.
inline constexpr std::string_view close_game_first = "Close the game first.";

// The cheat keys whose trimmed line reads KEY=1, in table order.
std::vector<std::string> cheats_on(std::string_view settings_text);
// Whether a trimmed line reads ORVEX_WINDOW=fullscreen.
bool full_screen_in(std::string_view settings_text);
// The file's bytes without any line that, trimmed, begins with KEY=, and with
// KEY=value appended; every other line is kept byte for byte and ends with "\n".
std::string with_setting(std::string_view settings_text, std::string_view key, std::string_view value);

// Asks whether the built game runs; the commands refuse to rewrite the file the
// running game keeps rewriting. The real test is pgrep; tests pass their own.
using GameRunningTest = std::function<bool()>;

// The readers count a settings.ini that is missing or can't be read as empty. The
// setters create a missing one, but leave one that is there and can't be read
// whole as it is and say why: rewritten, it would hold only the new line.
GameCheats game_cheats(const std::string& install, const std::string& saves);
GameCheats game_cheats(const std::string& install, const std::string& saves, const GameRunningTest& running);

Status set_game_cheat(const std::string& install, const std::string& saves, const std::string& key, bool on);
Status set_game_cheat(const std::string& install, const std::string& saves, const std::string& key, bool on,
                      const GameRunningTest& running);

bool game_full_screen(const std::string& install, const std::string& saves);

Status set_game_full_screen(const std::string& install, const std::string& saves, bool full);
Status set_game_full_screen(const std::string& install, const std::string& saves, bool full,
                            const GameRunningTest& running);

}  // namespace orvex
