#pragma once
// What a save move copied, and taking away only such copies. The game reads its
// saves where its game.ini says; a save file elsewhere is deleted only when a
// file of that name stays in the place that is kept, in the folders the move
// copied from or into there, and it is a copy of that file: the same bytes, or
// the very bytes the move copied (the move's own copy of an original that the
// game has written since, or the original of a copy that the game has written
// over since). A link is never a copy, nor is a file of another reached through
// a second name. Anything else in a place is kept, whatever it may be.
#include "ready/game_settings.h"
#include "ready/move_folders.h"

#include <map>
#include <string>

namespace orvex {

// The SHA-256 (lower-case hex) of each file of a save folder, by its path below
// the folder; nothing for a folder that cannot be listed in full.
using FileDigests = std::map<std::string, std::string>;
FileDigests file_digests_below(const std::string& folder);

// The SHA-256 of a regular file (read through a link); empty for anything else.
std::string file_digest(const std::string& path);

// What a move copied: the save folder's files and settings.ini as they were.
struct CopiedSaves {
    FileDigests saves;
    std::string settings;  // empty when there was none
};
CopiedSaves copied_saves_of(const SaveLocations& place);

// A save place, with the folders a move copied from or into there: nothing
// outside them is the move's.
struct MovePlace {
    SaveLocations where;
    PlaceFolders folders;
};

// Deletes the copies in `here` of the files of the same names in `twin`, the
// place that is kept, then the folders of the save folder left empty (not the
// save folder itself). A save folder that cannot be listed in full is left as it is.
void remove_copies_of(const SaveLocations& here, const MovePlace& twin, const CopiedSaves& copied);

// Whether `place` holds any of the files the move copied: a regular file of the
// name in the folders the move copied from or into there.
bool holds_any_of(const MovePlace& place, const CopiedSaves& copied);

}  // namespace orvex
