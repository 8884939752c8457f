#pragma once
// The two lines of the game's game.ini that tell it where its save folder and
// settings.ini are, in every game.ini of an install. The game reads game.ini, so
// the place that file names holds the player's live saves: a save move points
// every game.ini of the install at the new place before the old one is emptied,
// and a game.ini that is there but cannot be read or rewritten stops the move.
// The files are the game's own: they are handled as bytes, and only those two
// lines ever change.
#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// What game.ini holds for a save place: the save folder and settings.ini.
struct SavePaths {
    std::string save;
    std::string settings;
};

// The values for the saves mode `place`: the data folder's paths as they are for
// "appdata"; for the install folder, paths relative to work/build, where the
// game's game.ini lies two levels below it.
SavePaths save_paths_for(std::string_view place);

// The bytes with each line that begins with ORVEX_SAVE= or ORVEX_SETTINGS_FILE=
// replaced by the key, the new value and "\n"; every other byte as it was.
std::string with_save_paths(std::string_view game_ini, std::string_view save, std::string_view settings);

// Whether the bytes name `paths`: a save line, and every line of either key
// holding its value.
bool names_save_paths(std::string_view game_ini, const SavePaths& paths);

struct GameIni {
    std::string path;
    std::string name;  // as a sentence names it
    std::string bytes;
};

// The game.ini files of an install that are there: the one the game reads (the
// first of work/build, game and the install folder itself), and the others of
// those places and of a kept previous build (which a recovery puts back into
// work/build). Nothing below the install folder is read through a link.
struct GameInis {
    std::optional<GameIni> read;
    std::vector<GameIni> others;
};

// The error names a file that is there but cannot be read: "game.ini: {}" for
// work/build's, its path for another.
Result<GameInis> read_game_inis(std::string_view install);

// Rewrites every file whose lines do not name `paths` yet, each written aside and
// renamed, the one the game reads last. The error names the file as above.
Status point_game_inis(const GameInis& files, const SavePaths& paths);

}  // namespace orvex
