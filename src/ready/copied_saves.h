#pragma once
// What a save move copied, and taking away only such copies. The game reads its
// saves where its game.ini says; a save file elsewhere is deleted only when it is
// a copy: the same bytes as the file of that name in the other place, or the
// very bytes the move copied (the move's own copy that the game has not written
// since, or the original of a copy that the game has written over since).
// Anything else in a place is kept, whatever it may be.
#include "ready/game_settings.h"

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

// Deletes the copies in `place` of what is in `twin` or of what was `copied`, then
// the folders of the save folder left empty (not the save folder itself). A save
// folder that cannot be listed in full is left as it is.
void remove_copies_of(const SaveLocations& place, const SaveLocations& twin, const CopiedSaves& copied);

}  // namespace orvex
