#pragma once
// The folders of a save place as a save move found or made them: the save
// folder, each folder in it, and the folder settings.ini is in. A file in those
// folders is one the move copied from or into, or one the game has written there
// since; a file in a folder made anew at the same path (the install folder set up
// again, say) is none of the move's. Where the file system keeps no birth times,
// a folder made anew may look like the one noted: then the folders can only say
// that a file may be the move's.
#include "common/folder_identity.h"
#include "ready/game_settings.h"

#include <map>
#include <optional>
#include <string>

namespace orvex {

struct PlaceFolders {
    std::optional<FolderIdentity> settings;       // the folder settings.ini is in
    std::map<std::string, FolderIdentity> saves;  // the save folder (""), and each folder in it by its path below it

    bool operator==(const PlaceFolders&) const = default;
};

// The folders as they are now. A save folder that cannot be listed in full gives
// only itself, so nothing in the folders below it counts.
PlaceFolders place_folders(const SaveLocations& place);

// Whether the file `relative` below the place's save folder lies in the folders
// noted, the save folder and each one on the way, as surely as asked.
bool save_lies_in(const SaveLocations& place, const PlaceFolders& folders, const std::string& relative,
                  Sureness sureness);

// Whether the place's settings.ini lies in the folder noted, as surely as asked.
bool settings_lie_in(const SaveLocations& place, const PlaceFolders& folders, Sureness sureness);

}  // namespace orvex
