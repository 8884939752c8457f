#pragma once
// Entries of the save folders that a save move must not go over. The place a
// move fills holds nothing or the move's own copies, which are never links; a
// save of the place it empties that leads into the other place is that place's
// file reached a second way: copying it would copy a file onto itself, and
// emptying the old place would delete what the new one only points to. And a
// save folder holds folders and files: a link to a folder, a link to nothing or
// a FIFO there can't be copied as a save, so the move names it rather than
// failing on it half-way.
#include "ready/game_settings.h"

#include <optional>
#include <string>

namespace orvex {

// Why the saves can't be moved, naming the first entry in the way: a link below
// the target's save folder; below the source's, a link that leads into the
// target's save folder or to its settings.ini, or to anything but a regular file;
// below either, anything that is neither a folder nor a regular file. None when
// nothing is in the way. The save folders themselves may be links the player
// made to folders elsewhere.
std::optional<std::string> entry_in_the_way(const SaveLocations& source, const SaveLocations& target);

}  // namespace orvex
