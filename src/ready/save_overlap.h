#pragma once
// Whether the saves in one place are, entry for entry, those of another. A move
// of the saves stopped part-way leaves this move's own copy in the new place, or
// the old place partly emptied; a retry must tell those from someone else's saves.
#include "ready/game_settings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvex {

enum class SaveOverlap {
    same,                  // the same folders and files, each file byte for byte
    source_within_target,  // everything in the source is in the target the same way, and more is
    other,                 // anything else, or the folders could not be read in full
};

// Compares the two save folders (a missing folder holds nothing) by names, sizes
// and contents. Only folders and regular files count, a file read through a link
// as the copy reads it; anything else, a tree deeper or larger than a save folder
// ever is, or an entry that cannot be read makes them `other`.
SaveOverlap save_overlap(const std::string& source, const std::string& target);

// What a save folder holds: each entry's path below it, with a file's size or
// none for a folder; nothing when there is no such folder. None when it cannot be
// listed in full, or holds anything but folders and regular files (read through
// links), or is deeper or larger than a save folder ever is.
using SaveListing = std::map<std::string, std::optional<uint64_t>>;
std::optional<SaveListing> save_listing(const std::string& folder);

// Whether both paths name regular files with the same bytes (bounded as above).
bool same_file_contents(const std::string& first, const std::string& second);

// Whether the two hold one save folder or one settings.ini reached two ways (a
// link, or the data folder as the install folder): then what is in one is no copy
// of the other, and emptying either would lose it.
bool one_save_place(const SaveLocations& first, const SaveLocations& second);

}  // namespace orvex
