#include "ready/install_folders.h"

#include "buildrun/install_config.h"
#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/path_text.h"
#include "ready/screenshots.h"
#include "ready/state_files.h"
#include "system/system_services.h"

#include <optional>

namespace orvex {

namespace {

std::optional<std::string> folder_for(const std::string& install, const std::string& which, const std::string& saves) {
    if (which == "dlc") return join_path(install, "data/dlc");
    if (which == "save") return join_path(saves == "appdata" ? data_dir() : install, "save");
    if (which == "install") return install;
    for (const char* name : {"mods", "logs", "reports", "screenshots"})
        if (which == name) return join_path(install, name);
    return std::nullopt;
}

// A picture file directly in the screenshots folder, named so and really there:
// its resolved place too, so a link inside the folder cannot hand out another file.
bool is_install_screenshot(const std::string& install, const std::string& path) {
    const std::string folder = join_path(install, "screenshots");
    const auto parent = parent_path(path);
    const auto name = file_name(path);
    if (!parent || !name || !same_path(*parent, folder) || !is_screenshot_name(*name) || !is_file(path)) return false;
    const auto real_path = canonical_path(path), real_folder = canonical_path(folder);
    return real_path && real_folder && real_path->parent_path() == *real_folder;
}

}  // namespace

Status open_folder(const std::string& install, const std::string& which, const std::string& saves) {
    const auto folder = folder_for(install, which, saves);
    if (!folder) return fail("unknown folder");
    // The opener takes a relative text for an address or an option, and folders
    // made for it would land wherever the launcher was started.
    if (!folder->starts_with('/')) return fail(*folder + " isn't a full folder path, so it can't be opened.");
    if (which == "mods") (void)create_folders(join_path(*folder, "contents"));
    if (auto created = create_folders(*folder); !created) return created;
    return open_with_system(*folder);
}

Status open_shot(const std::string& install, const std::string& path) {
    if (!is_install_screenshot(install, path)) return fail("not a screenshot");
    return open_with_system(path);
}

Status record_dlc_keys(const std::string& install, const std::string& path) {
    std::string keys = path;
    if (is_file(path)) keys = parent_path(path).value_or(path);
    if (!is_file(join_path(keys, "prod.keys"))) return fail("No prod.keys found in that folder.");
    return set_keys_dir(install, keys);
}

}  // namespace orvex
