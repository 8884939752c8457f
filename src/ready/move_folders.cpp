/*
 * Notes the identity of a save place's folders and later checks that they are still the same
 * folders. place_folders notes the settings file's folder, the save folder, and each listing entry
 * below it that has no size. save_lies_in and settings_lie_in compare those notes with what is on
 * disk now, at the given Sureness.
 */
#include "ready/move_folders.h"

#include "common/path_text.h"
#include "ready/save_overlap.h"

namespace orvex {
namespace {

// The save folder may be a link the player made to a folder elsewhere; the
// folders in it are real ones.
std::optional<FolderIdentity> save_folder_identity(const std::string& save_dir, const std::string& below) {
    // A final link is followed only for the save folder itself. Entries below it are not followed,
    // so a link put in place of a noted folder does not match it.
    if (below.empty()) return folder_identity(save_dir, LastLink::followed);
    return folder_identity(join_path(save_dir, below), LastLink::not_followed);
}

bool is_noted(const std::string& save_dir, const PlaceFolders& folders, const std::string& below, Sureness sureness) {
    const auto noted = folders.saves.find(below);
    if (noted == folders.saves.end()) return false;
    const auto now = save_folder_identity(save_dir, below);
    return now && is_the_folder(noted->second, *now, sureness);
}

}  // namespace

PlaceFolders place_folders(const SaveLocations& place) {
    PlaceFolders folders;
    if (const auto holder = parent_path(place.settings_file))
        folders.settings = folder_identity(*holder, LastLink::followed);
    const auto save_folder = save_folder_identity(place.save_dir, "");
    // Without the save folder nothing is noted, so save_lies_in then returns false for every path.
    if (!save_folder) return folders;
    folders.saves[""] = *save_folder;
    const auto listing = save_listing(place.save_dir);
    if (!listing) return folders;
    for (const auto& [below, size] : *listing) {
        // Entries with a size are skipped; only size-less entries are noted.
        if (size) continue;
        if (const auto folder = save_folder_identity(place.save_dir, below)) folders.saves[below] = *folder;
    }
    return folders;
}

bool save_lies_in(const SaveLocations& place, const PlaceFolders& folders, const std::string& relative,
                  Sureness sureness) {
    if (!is_noted(place.save_dir, folders, "", sureness)) return false;
    // Checks the save folder and each folder on the way to the file, but not the file itself. For
    // "a/b/f" it checks "", "a" and "a/b".
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
        if (!is_noted(place.save_dir, folders, relative.substr(0, slash), sureness)) return false;
    return true;
}

bool settings_lie_in(const SaveLocations& place, const PlaceFolders& folders, Sureness sureness) {
    const auto holder = parent_path(place.settings_file);
    // Without a settings note, for example when the settings file has no parent, the result is
    // false.
    if (!holder || !folders.settings) return false;
    const auto now = folder_identity(*holder, LastLink::followed);
    return now && is_the_folder(*folders.settings, *now, sureness);
}

}  // namespace orvex
