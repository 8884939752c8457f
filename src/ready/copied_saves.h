#pragma once
// What a save move copied, and taking away only such copies. The game reads its
// saves where its game.ini says; a save file elsewhere is deleted only when its
// copy stays in the place that is kept: a distinct regular file of its name there
// with the same bytes; or, where it holds the very bytes the move copied (the
// move's own copy of an original that the game has written since, or the original
// of a copy that the game has written over since), the file of its name there in
// the folders the move copied from or into, proven by their birth times, and
// written no earlier than it (an older file put back there is no newer save). A
// folder's identity says only that it is the same folder, never that a file in it
// is the same file: where the file system keeps no birth time, a folder made anew
// may get the old one's device and inode. A link is never a copy, nor is a file of
// another reached through a second name. Anything else in a place is kept.
#include "common/result.h"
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
// save folder itself). A save folder that cannot be listed in full is left as it
// is. The kept place is put on disk first; when it can't be, nothing is deleted
// and that is the error.
Status remove_copies_of(const SaveLocations& here, const MovePlace& twin, const CopiedSaves& copied);

// Whether `place` holds any of the files the move copied: a regular file of the
// name that holds the bytes the move copied, wherever its folders now are (the
// place copied away and back, its drive mounted again); or one that lies in the
// folders the move copied from or into there, which the game may have written since.
bool holds_any_of(const MovePlace& place, const CopiedSaves& copied);

}  // namespace orvex
