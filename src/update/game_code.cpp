/*
 * Manages the store of game-code versions under <install>/builder/game: picking the newest usable
 * version, installing a zip or folder as a new version folder, and pruning the others. Installs go
 * through take_game_code_store, which opens and locks the store and clears leftover working
 * entries. install_game_code then unpacks or copies the code and renames the result into a folder
 * named by its release.toml version. replace_folder moves an old folder aside before the new one
 * takes its name, and moves it back when that rename fails. Removals inside the store go through
 * the opened store folder rather than by path.
 */
#include "update/game_code.h"

#include "buildrun/running.h"
#include "common/durable_copy.h"
#include "common/file_lock.h"
#include "common/file_text.h"
#include "common/file_tests.h"
#include "common/folder_entries.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/remove_tree.h"
#include "common/text.h"
#include "ready/path_removal.h"
#include "system/system_services.h"
#include "update/game_zip.h"
#include "update/version.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace orvex {
namespace fs = std::filesystem;

namespace {

// Every removal in the store goes through no link below the install folder.
constexpr std::string_view store_below_install = "builder/game";

// The paths of the subfolders of `folder` (links to folders count), in listing
// order; none when the folder itself can't be listed.
std::optional<std::vector<std::string>> subfolders(const std::string& folder) {
    const auto entries = folder_entries(folder);
    if (!entries) return std::nullopt;
    std::vector<std::string> folders;
    for (const auto& name : *entries) {
        std::string path = join_path(folder, name);
        // is_folder follows links, so a link to a folder is counted as a subfolder.
        if (is_folder(path)) folders.push_back(std::move(path));
    }
    return folders;
}

// Path components, ignoring repeated separators, "." and a trailing "/".
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    // A leading "/" becomes its own component, so "/a" and "a" differ. For example "/a//b/./"
    // gives "/", "a", "b"; the "<=" in the loop lets the text after the last "/" be read too.
    if (path.starts_with('/')) parts.push_back("/");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Whether `inner` is `outer` or lies inside it, once links, "." and ".." are
// resolved (the missing end of a path is taken as written).
bool lies_within(const std::string& inner, const std::string& outer) {
    std::error_code error;
    // weakly_canonical resolves links and ".." for the part of the path that exists and keeps the
    // rest as written; any error makes the answer false.
    const std::string inner_real = fs::weakly_canonical(inner, error).string();
    if (error) return false;
    const std::string outer_real = fs::weakly_canonical(outer, error).string();
    if (error) return false;
    const auto inner_parts = components(inner_real);
    // Comparing whole components, not text, keeps "/a/bc" from counting as inside "/a/b".
    const auto outer_parts = components(outer_real);
    return inner_parts.size() >= outer_parts.size() &&
           std::equal(outer_parts.begin(), outer_parts.end(), inner_parts.begin());
}

// What an install or download works in before its folder gets its version name:
// a copy being made, an unpacked zip, a download, an old folder moved aside.
bool is_working_entry(std::string_view name) {
    for (const std::string_view end : {".copy", ".unpack", ".zip.part", ".old"})
        if (name.ends_with(end)) return true;
    return false;
}

// Locks the open store folder for this caller alone, without waiting. A file
// system that cannot lock a folder at all (some network ones) is not held against
// the player: the work goes on unlocked.
bool lock_store(int store) { return lock_now(store) != EWOULDBLOCK; }

std::optional<std::string> usable_version(const std::string& folder) {
    auto version = read_release_toml(folder);
    if (!version) return std::nullopt;
    return *version;
}

}  // namespace

std::string game_code_store(const std::string& install) { return join_path(install, store_below_install); }

GameCode newest_game_code(const std::string& resource_src, const std::string& install) {
    // The resource copy is the starting best. Its version comes from release.toml, else from a
    // trimmed VERSION file, else it stays empty.
    GameCode best{resource_src, ""};
    if (auto version = usable_version(resource_src)) {
        best.version = *version;
    } else if (auto text = read_file(join_path(resource_src, "VERSION"))) {
        best.version = std::string(trim(*text));
    }

    const auto candidates = subfolders(game_code_store(install));
    if (!candidates) return best;
    for (const auto& folder : *candidates) {
        // Only folders whose names pass is_plain_version and whose release.toml can be read and
        // parsed compete.
        if (!is_plain_version(file_name(folder).value_or(""))) continue;
        const auto version_text = usable_version(folder);
        if (!version_text) continue;
        const auto version = parse_version(*version_text);
        if (!version) continue;
        const auto best_version = parse_version(best.version);
        // When the current best's version doesn't parse (an empty one, for example), the first
        // valid store folder replaces it; after that only a strictly greater version does, so
        // among equal versions the earlier one is kept.
        if (!best_version || *version > *best_version) best = {folder, *version_text};
    }
    return best;
}

void prune_game_code(const std::string& install, const std::string& keep) {
    const std::string store = game_code_store(install);
    const auto folder = open_folder_below(install, store_below_install);
    // Without the folder or the lock nothing is removed, so pruning never runs beside an install
    // that holds the store.
    if (!folder || !lock_store(folder->get())) return;
    const auto entries = folder_entries_at(folder->get());
    if (!entries) return;
    const auto kept = components(keep);
    for (const auto& name : *entries) {
        // keep is matched by components, so "a//b/" and "a/b" name the same folder; every other
        // entry, working entries included, is removed.
        if (components(join_path(store, name)) == kept) continue;
        (void)remove_entry_at(folder->get(), name);
    }
}

Result<UniqueFd> take_game_code_store(const std::string& install) {
    auto store = open_folder_below(install, store_below_install, true);
    if (!store) return fail(store.error());
    if (!lock_store(store->get())) return fail(std::string(game_code_store_busy));
    // Leftover working entries are cleared only once the lock is held, so work that another caller
    // holds the store for is left alone.
    if (const auto entries = folder_entries_at(store->get()))
        for (const auto& name : *entries)
            if (is_working_entry(name)) (void)remove_entry_at(store->get(), name);
    return store;
}

Status install_game_file_allowed(const App& app, const std::string& install) {
    if (app.running()->running.load())
        return fail("A build is running. Install the game file when it has finished.");
    if (trim(install).empty()) return fail("No install folder.");
    return {};
}

Result<std::string> install_game_file(const std::string& install, const std::string& path) {
    const auto store = take_game_code_store(install);
    if (!store) return fail(store.error());
    return install_game_code(path, game_code_store(install));
}

namespace {

Result<std::string> install_from_root(const std::string& source, const std::string& staging, const std::string& store) {
    std::string root;
    bool unpacked = false;
    if (is_folder(source)) {
        root = source;
    } else if (const auto name = file_name(source);
               is_file(source) && name && name->size() > 4 && equal_ignoring_ascii_case(name->substr(name->size() - 4), ".zip")) {
        std::error_code error;
        fs::create_directories(staging, error);
        if (error) return fail(os_error_text(error));
        if (auto done = unpack_game_zip(source, staging, {"That zip", "couldn't unpack that zip"}); !done)
            return fail(done.error());
        root = staging;
        unpacked = true;
    } else {
        return fail("Choose a game zip file or the folder it unpacks to.");
    }

    std::string code = root;
    // release.toml may sit at the root or one folder down, as in a zip that wraps everything in a
    // single folder; the first subfolder in listing order that holds one is taken.
    if (!is_file(join_path(root, "release.toml"))) {
        const auto found = find_release_toml_folder(root);
        if (!found) return fail("No game code there: no release.toml in it or one folder down.");
        code = *found;
    }
    // Copying a folder that holds the store would copy into its own copy.
    if (lies_within(store, code))
        return fail("That game code's folder holds the install folder. Choose a folder outside the install folder.");

    auto version = read_release_toml(code);
    if (!version) return version;
    // The version becomes a folder name in the store, so it must pass is_plain_version before it
    // is joined to the store's path.
    if (!is_plain_version(*version)) return fail("the game code's version \"" + *version + "\" isn't a version number");

    const std::string target = join_path(store, *version);
    // The staging folder lies in the store already: what was unpacked moves into place.
    if (unpacked) {
        if (auto replaced = replace_folder(code, target, ::rename); !replaced) return fail(replaced.error());
        return version;
    }
    // A folder source is first copied to "<version>.copy", and only a complete copy is renamed
    // into place; a copy left over from an earlier attempt is removed before.
    const std::string copy = target + ".copy";
    remove_tree(copy);
    if (auto copied = copy_dir_recursive(code, copy); !copied) return fail(copied.error());
    if (auto replaced = replace_folder(copy, target, ::rename); !replaced) return fail(replaced.error());
    return version;
}

}  // namespace

Result<std::string> install_game_code(const std::string& source, const std::string& store) {
    const std::string staging = join_path(store, "file.unpack");
    // Staging is removed both before and after, on success or failure alike; after an unpacked
    // install the second removal clears whatever did not move into place.
    remove_tree(staging);
    auto result = install_from_root(source, staging, store);
    remove_tree(staging);
    return result;
}

std::optional<std::string> find_release_toml_folder(const std::string& folder) {
    const auto candidates = subfolders(folder);
    if (!candidates) return std::nullopt;
    for (const auto& candidate : *candidates)
        if (is_file(join_path(candidate, "release.toml"))) return candidate;
    return std::nullopt;
}

Status copy_dir_recursive(const std::string& source, const std::string& target) {
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return fail(os_error_text(error));
    const auto entries = folder_entries(source);
    if (!entries) return Error{entries.error()};
    for (const auto& name : *entries) {
        const fs::path from = join_path(source, name);
        const std::string to = join_path(target, name);
        const auto status = fs::symlink_status(from, error);
        if (error) return fail(os_error_text(error));
        // Links are skipped, neither copied nor followed, so the copy holds only the source's real
        // files and folders.
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            if (auto copied = copy_dir_recursive(from.string(), to); !copied) return copied;
            continue;
        }
        // overwrite_existing lets a copy into a partly filled target go on.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        if (error) return fail(os_error_text(error));
    }
    return {};
}

Status replace_folder(const std::string& from, const std::string& to, const Renamer& rename_folder) {
    // The new copy on disk before it takes the old one's place and the old one goes.
    if (auto flushed = flush_to_disk({from}); !flushed) return flushed;
    // The old folder is moved aside rather than removed, so a failed rename can put it back.
    const std::string aside = to + ".old";
    remove_tree(aside);
    struct stat info {};
    // lstat does not follow links, so a link at `to` counts as an old entry and is itself moved
    // aside.
    const bool had_old = ::lstat(to.c_str(), &info) == 0;
    if (had_old && rename_folder(to.c_str(), aside.c_str()) != 0) return fail(last_os_error());
    if (rename_folder(from.c_str(), to.c_str()) != 0) {
        const std::string error = last_os_error();
        // Putting the old folder back is best effort: its own failure is ignored, and the first
        // error is the one reported.
        if (had_old) (void)rename_folder(aside.c_str(), to.c_str());
        return fail(error);
    }
    if (had_old) remove_tree(aside);
    return {};
}

}  // namespace orvex
