/*
 * Builds the Ready screen's add-on list for an install. Each file in data/dlc is checked against
 * the build target and becomes a DlcItem: recognised items get an index and title id, others get
 * the check's reason. When the player chose another add-on folder, its files that have no
 * same-named entry in data/dlc and are not recognised add-ons are appended, so the page can show
 * why they were left out. The list is then stably sorted, with recognised items first by index and
 * the rest by file name.
 */
#include "ready/install_addons.h"

#include "check/addon_identify.h"
#include "common/file_tests.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "common/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// The add-on that needs the player's keys to unpack.
constexpr uint32_t upgrade_pack_index = 100;

// The index and id are filled only when the check succeeds, and the reason only when it fails. The
// file field is always the bare name.
DlcItem checked_item(const std::string& path, std::string_view target_text) {
    DlcItem item;
    item.file = path_text(fs::path(path).filename());
    const auto checked = check_dlc_file(path, target_text);
    if (checked) {
        item.index = *checked;
        item.id = dlc_title_id(*checked, target_text);
    } else {
        item.reason = checked.error();
    }
    return item;
}

// Whether two folders are one; two that cannot be resolved count as the same.
bool same_folder(const std::string& a, const std::string& b) {
    const auto resolved_a = canonical_path(a), resolved_b = canonical_path(b);
    // When exactly one of the two resolves, they differ. When neither resolves, they count as the
    // same, which makes add_left_out skip the chosen folder.
    if (!resolved_a || !resolved_b) return !resolved_a && !resolved_b;
    return same_path(*resolved_a, *resolved_b);
}

bool entry_exists(const std::string& path) {
    // Uses lstat rather than stat, so a dangling link with the right name still counts as present
    // and that file is not listed as left out.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Files of the chosen add-on folder that the build did not copy and that are no
// add-on of this game: listed so the player sees why.
void add_left_out(const std::string& install_dlc, const std::string& chosen, std::string_view target_text,
                  std::vector<DlcItem>& items) {
    // Skipped when the chosen folder is missing or is data/dlc itself, since every file there
    // would otherwise be compared with itself.
    if (!is_folder(chosen) || same_folder(chosen, install_dlc)) return;
    for (const auto& path : list_folder_files(chosen)) {
        // Matched by file name only: a name that already exists in data/dlc is taken as copied,
        // whatever its contents.
        if (entry_exists(join_path(install_dlc, fs::path(path).filename().string()))) continue;
        DlcItem item = checked_item(path, target_text);
        // Recognised add-ons that were not copied are dropped here. Only unrecognised files,
        // carrying their reason, are added.
        if (item.index) continue;
        items.push_back(std::move(item));
    }
}

}  // namespace

bool upgrade_pack_unpacked(const std::string& install) {
    // Only the folder's existence is tested, not its contents.
    return is_folder(join_path(install, "data/dlc-romfs/" + std::to_string(upgrade_pack_index)));
}

nlohmann::ordered_json to_json(const DlcItem& item) {
    using json = nlohmann::ordered_json;
    // Absent optionals become JSON null, so every item carries all five keys.
    return {{"index", item.index ? json(*item.index) : json(nullptr)},
            {"id", item.id ? json(*item.id) : json(nullptr)},
            {"file", item.file},
            {"needsKeys", item.needsKeys},
            {"reason", item.reason ? json(*item.reason) : json(nullptr)}};
}

std::vector<std::string> list_folder_files(const std::string& folder) {
    std::vector<std::string> files;
    const auto entries = folder_entries(folder);
    // A folder that cannot be listed gives an empty list rather than an error.
    if (!entries) return files;
    for (const auto& name : *entries) {
        const std::string lower = ascii_lower(name);
        // Compared on the lower-cased name, so Thumbs.db and DESKTOP.INI are skipped alike.
        if (lower.starts_with('.') || lower == "thumbs.db" || lower == "desktop.ini") continue;
        files.push_back(join_path(folder, name));
    }
    return files;
}

std::vector<DlcItem> install_addons(const std::string& install, const std::optional<std::string>& chosen_dlc,
                                    std::string_view target_text) {
    const std::string install_dlc = join_path(install, "data/dlc");
    const bool upgrade_unpacked = upgrade_pack_unpacked(install);
    std::vector<DlcItem> items;
    for (const auto& path : list_folder_files(install_dlc)) {
        items.push_back(checked_item(path, target_text));
        // This holds only for index 100 while data/dlc-romfs/100 is absent. An unrecognised item's
        // empty index never equals 100.
        items.back().needsKeys = items.back().index == upgrade_pack_index && !upgrade_unpacked;
    }
    if (chosen_dlc) add_left_out(install_dlc, *chosen_dlc, target_text, items);
    // Example: items with index 100, none (b.txt), 3 and none (a.txt) sort to 3, 100, a.txt,
    // b.txt. Two items without an index compare equal on index and fall through to their file
    // names.
    std::stable_sort(items.begin(), items.end(), [](const DlcItem& a, const DlcItem& b) {
        if (a.index.has_value() != b.index.has_value()) return a.index.has_value();
        if (a.index != b.index) return a.index < b.index;
        return a.file < b.file;
    });
    return items;
}

}  // namespace orvex
