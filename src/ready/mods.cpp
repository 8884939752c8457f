/*
 * Finds the mods in a mods folder and lists their files. A folder counts as a mod when it holds a
 * romfs folder, which then becomes the root, or a data folder, in which case the folder itself is
 * the root. The mods folder itself is tried under the name romfs. Then each sub-folder and each
 * entry of contents/ is tried, along with folders up to two levels inside them. The results are
 * sorted by name then root and reduced to one per name. walk_mod_files gives a mod's files
 * relative to its root for the clash scan.
 */
#include "ready/mods.h"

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

constexpr int deepest_mod_level = 31;

struct SubFolder {
    std::string name;
    std::string path;
};

// Folders (links followed) whose names do not start with ".".
std::vector<SubFolder> sub_folders(const std::string& folder) {
    std::vector<SubFolder> found;
    const auto entries = folder_entries(folder);
    if (!entries) return found;
    for (const auto& name : *entries) {
        std::string path = join_path(folder, name);
        // is_folder follows links, so a link to a folder is searched here, unlike in walk.
        if (!name.starts_with('.') && is_folder(path)) found.push_back({name, std::move(path)});
    }
    return found;
}

bool add_if_mod(const std::string& folder, const std::string& name, std::vector<ModRecord>& mods) {
    const std::string romfs = join_path(folder, "romfs");
    // When both exist, romfs wins over data.
    if (is_folder(romfs)) mods.push_back({name, romfs});
    else if (is_folder(join_path(folder, "data"))) mods.push_back({name, folder});
    else return false;
    return true;
}

void nested_search(const std::string& folder, bool one_more_level, std::vector<ModRecord>& mods) {
    for (const auto& sub : sub_folders(folder)) {
        // A romfs folder is a mod's content, not a nested mod.
        if (equal_ignoring_ascii_case(sub.name, "romfs")) continue;
        // Only folders that are not mods are descended into, and only once more. From a top folder
        // A, both A/B and A/B/C are tried, but nothing deeper.
        if (!add_if_mod(sub.path, sub.name, mods) && one_more_level) nested_search(sub.path, false, mods);
    }
}

void walk(const std::string& folder, const std::string& relative, int level, std::vector<std::string>& files) {
    // The root is level 0, so folders at level 32 are neither entered nor listed.
    if (level > deepest_mod_level) return;
    const auto entries = folder_entries(folder);
    if (!entries) return;
    for (const auto& name : *entries) {
        if (name.starts_with('.')) continue;
        const std::string path = join_path(folder, name);
        const std::string inside = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        // Entries that cannot be read are left out.
        if (::lstat(path.c_str(), &info) != 0) continue;
        // A link to a folder is not entered: two links back to the folder itself
        // would double the walk at every level. A link to a file is a file.
        if (S_ISDIR(info.st_mode)) walk(path, inside, level + 1, files);
        else if (!S_ISLNK(info.st_mode) || !is_folder(path)) files.push_back(inside);
    }
}

}  // namespace

std::vector<ModRecord> list_mods(const std::string& mods_folder) {
    std::vector<ModRecord> mods;
    // Adds a mod only when the mods folder itself holds romfs or data.
    add_if_mod(mods_folder, "romfs", mods);
    for (const auto& sub : sub_folders(mods_folder)) {
        if (equal_ignoring_ascii_case(sub.name, "romfs")) continue;
        // The folders inside contents/ are the mods; contents itself is never tried as one.
        if (equal_ignoring_ascii_case(sub.name, "contents")) {
            for (const auto& mod : sub_folders(sub.path)) {
                add_if_mod(mod.path, mod.name, mods);
                nested_search(mod.path, true, mods);
            }
            continue;
        }
        add_if_mod(sub.path, sub.name, mods);
        nested_search(sub.path, true, mods);
    }
    // Equal names are ordered by root, so unique keeps the lowest root. For example, two mods
    // named X with roots /m/b/X and /m/a/X keep /m/a/X.
    std::stable_sort(mods.begin(), mods.end(), [](const ModRecord& a, const ModRecord& b) {
        if (a.name != b.name) return a.name < b.name;
        return fs::path(a.root) < fs::path(b.root);
    });
    mods.erase(std::unique(mods.begin(), mods.end(),
                           [](const ModRecord& a, const ModRecord& b) { return a.name == b.name; }),
               mods.end());
    return mods;
}

std::vector<std::string> walk_mod_files(const std::string& root) {
    std::vector<std::string> files;
    walk(root, "", 0, files);
    return files;
}

}  // namespace orvex
