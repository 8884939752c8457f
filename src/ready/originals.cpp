/*
 * Gathers the dump files a build copied from, as the state's mode and paths name them, drops any
 * that overlap the install folder, and then lists them with their sizes or deletes them.
 * originals_list is what both list_originals and delete_originals start from, so the files offered
 * to the player and the files deleted follow the same rules. Deletion flushes the install folder
 * to disk first, then removes each path in turn and stops at the first failure. free_space works
 * on its own, removing the build's intermediate folders below the install folder.
 */
#include "ready/originals.h"

#include "check/addon_identify.h"
#include "common/durable_copy.h"
#include "common/file_tests.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "ready/install_space.h"
#include "ready/path_removal.h"

#include <unistd.h>

namespace orvex {

namespace {

// The ExeFS file table, in its order.
constexpr const char* exefs_names[] = {"main",    "main.npdm", "rtld",    "sdk",     "subsdk0",
                                       "subsdk1", "subsdk2",   "subsdk3", "subsdk4", "subsdk5",
                                       "subsdk6", "subsdk7",   "subsdk8", "subsdk9"};

// In any mode but "folders", the "base" and "update" NSPs are taken, each only when it is a file
// now; a missing key or an empty path is skipped.
void add_nsp_files(const State& state, std::vector<std::string>& paths) {
    for (const char* key : {"base", "update"}) {
        const auto path = state_path(state, key);
        if (path && is_file(*path)) paths.push_back(*path);
    }
}

void add_exefs_and_romfs(const State& state, std::vector<std::string>& paths) {
    if (const auto exefs = state_path(state, "exefs"); exefs && is_folder(*exefs)) {
        // Only the ExeFS names in the table are taken, each only when it exists, so anything else
        // a player put in the folder is kept.
        for (const char* name : exefs_names) {
            const std::string file = join_path(*exefs, name);
            if (is_file(file)) paths.push_back(file);
        }
    }
    // The RomFS folder goes whole, as one path.
    if (const auto romfs = state_path(state, "romfs"); romfs && is_folder(*romfs)) paths.push_back(*romfs);
}

void add_known_addons(const State& state, std::string_view target_text, std::vector<std::string>& paths) {
    const auto dlc = state_path(state, "dlc");
    if (!dlc) return;
    const auto entries = folder_entries(*dlc);
    if (!entries) return;
    // Only entries with the NSP extension that dlc_index_of_file recognises for the target count;
    // a dlc folder that can't be read gives none.
    for (const auto& name : *entries) {
        const std::string path = join_path(*dlc, name);
        if (has_nsp_extension(path) && dlc_index_of_file(path, target_text)) paths.push_back(path);
    }
}

}  // namespace

nlohmann::ordered_json to_json(const OriginalFile& file) {
    return {{"path", path_text(file.path)}, {"size", file.size}};
}

std::optional<std::string> state_path(const State& state, const std::string& key) {
    const auto it = state.paths.find(key);
    if (it == state.paths.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::vector<std::string> originals_list(const State& state, std::string_view target_text) {
    std::vector<std::string> paths;
    if (state.mode == "folders") add_exefs_and_romfs(state, paths);
    else add_nsp_files(state, paths);
    add_known_addons(state, target_text, paths);
    // Overlap in either direction is dropped: deleting an original that holds the install folder,
    // or lies inside it, would remove part of the install.
    std::erase_if(paths, [&](const std::string& path) { return paths_overlap(path, state.install); });
    return paths;
}

std::vector<OriginalFile> list_originals(const State& state, std::string_view target_text) {
    std::vector<OriginalFile> files;
    for (auto& path : originals_list(state, target_text)) {
        // The size is measured at the time of listing, so it can differ from the bytes
        // delete_originals later counts.
        const uint64_t size = path_size(path);
        files.push_back({std::move(path), size});
    }
    return files;
}

Result<uint64_t> delete_originals(const State& state, std::string_view target_text) {
    const auto originals = originals_list(state, target_text);
    // What the install holds of them (the game taken out of them, the add-ons'
    // copies) on disk before they go: the build's tools leave it to be written out.
    if (!originals.empty()) {
        // The flush comes before any removal, so on a failure nothing is gone yet and the first
        // original is the one named.
        if (auto flushed = flush_to_disk({state.install}); !flushed)
            return fail("couldn't delete " + originals.front() + " (" + flushed.error() + ")");
    }
    uint64_t total = 0;
    for (const auto& path : originals) {
        const Removal removal = remove_path_tree(path);
        if (!removal.status) return fail("couldn't delete " + path + " (" + removal.status.error() + ")");
        // On a failure partway through, the total so far is not returned; only the error is.
        total += removal.bytes;
    }
    const auto exefs = state_path(state, "exefs");
    // The ExeFS folder goes only once it is empty (rmdir refuses anything else).
    if (state.mode == "folders" && exefs && !paths_overlap(*exefs, state.install)) (void)::rmdir(exefs->c_str());
    return total;
}

uint64_t free_space(const std::string& install) {
    uint64_t freed = 0;
    for (const char* folder : reclaimable_folders) {
        // A folder whose removal fails adds nothing to the total, and the remaining folders are
        // still tried.
        const Removal removal = remove_below(install, folder);
        if (removal.status) freed += removal.bytes;
    }
    return freed;
}

}  // namespace orvex
