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
// replaced by the key, the new value and "\n", and a line of either key that is
// missing added at the end (after a "\n" where the last line has none), so that
// the game is sent to the new place for both; every other byte as it was.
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
// first of work/build, game and the install folder itself; without any, the kept
// previous build's, which a start puts back into work/build), and the others of
// those places and of the previous build. Nothing below the install folder is
// read through a link. With no `read`, nothing tells where the game keeps its
// saves: the install folder is not there (a drive not mounted, a folder renamed)
// or holds no built game.
struct GameInis {
    std::optional<GameIni> read;
    std::vector<GameIni> others;
};

// The error names a file that is there but cannot be read: "game.ini: {}" for
// work/build's, its path for another.
Result<GameInis> read_game_inis(std::string_view install);

// The saves mode ("install" or "appdata") whose save folder the game.ini that
// the game reads names; none when it names neither or there is none.
std::optional<std::string> named_save_place(const GameInis& files);

// The same, read from the install's game.ini files; none when they cannot be read.
std::optional<std::string> save_place_the_game_reads(std::string_view install);

// The saves mode that the ORVEX_SAVE line of the game.ini that the game reads
// points into, told by its text, so that a game.ini this launcher did not write
// counts too: "appdata" when the path holds "APPDATA" or "AppData", or is
// absolute and outside the install folder; else "install". None when that
// game.ini has no such line, is not there or cannot be read.
std::optional<std::string> save_place_game_ini_points_to(std::string_view install);

// Rewrites every file whose lines do not name `paths` yet for both keys, each
// written aside and renamed, the one the game reads last. The error names the
// file as above.
Status point_game_inis(const GameInis& files, const SavePaths& paths);

// The same when a move is taken back: a file that names `paths` already (its
// save line, and its settings line where it has one) is left as it is.
Status point_game_inis_back(const GameInis& files, const SavePaths& paths);

// Writes back the bytes of the files of `before` that named `paths` then and have
// changed since: a move that failed leaves them as they were. Failures are not
// reported; the files name `paths` either way.
void restore_game_inis(std::string_view install, const GameInis& before, const SavePaths& paths);

}  // namespace orvex
