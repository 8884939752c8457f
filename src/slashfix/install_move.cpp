/*
 * Moves an install folder whose path components hold backslashes into the nested folders those
 * backslashes name. It then points the paths stored in the launcher's state file and in the
 * install's config.toml at the new place. move_install_folder refuses while the game runs and
 * rejects "." or ".." pieces before anything moves. It then renames one backslashed level at a
 * time, carrying the rebuilt path forward. Both rewrites visit every string value recursively. A
 * file that is missing or does not parse is left as it is, and each file that is rewritten is
 * written atomically.
 */
#include "slashfix/install_move.h"

#include "buildrun/build_commands.h"
#include "buildrun/build_lock.h"
#include "buildrun/install_config.h"
#include "buildrun/running.h"
#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/toml_document.h"
#include "ready/records.h"
#include "ready/state_files.h"
#include "slashfix/slash_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// The non-empty pieces of a folder name split at its backslashes.
std::vector<std::string> backslash_pieces(const std::string& component) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : component + "\\") {
        if (c != '\\') {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    return pieces;
}

// A "." or ".." piece would send the folder somewhere its name never meant.
Status check_pieces(const std::string& install) {
    // Runs over the whole path before anything is renamed, so a rejected name leaves every level
    // where it was.
    for (const auto& part : fs::path(install)) {
        const std::string component = part.string();
        if (component.find('\\') == std::string::npos) continue;
        for (const auto& piece : backslash_pieces(component))
            if (piece == "." || piece == "..")
                return fail("can't move " + component + ": a part of its name is \".\" or \"..\"");
    }
    return {};
}

// stat follows links, so a link to an existing folder counts as there and a dangling link does
// not.
bool exists_following_links(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Makes room at `target`: nothing there, or an empty folder that goes.
Status clear_target(const fs::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        // ENOTDIR means a folder on the way is not a folder, so nothing can be at the target
        // itself either.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        // A link loop on the way, say: nothing is known to be there.
        return fail("can't look at " + target.string() + ": " + last_os_error());
    }
    // An empty folder goes; anything else (a link too) is the player's to move.
    if (!S_ISDIR(info.st_mode) || ::rmdir(target.c_str()) != 0)
        return fail(target.string() + " is there already. Move or rename it, then start the launcher again.");
    return {};
}

Status move_level(const fs::path& from, const fs::path& to) {
    if (auto cleared = clear_target(to); !cleared) return cleared;
    const std::string parent = to.parent_path().string();
    // The pieces of one component can name several new levels, as a\b\c does, so every parent of
    // the target is created first.
    if (auto created = create_folders(parent); !created) return fail("can't create " + parent + ": " + created.error());
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fail("can't move " + from.string() + " to " + to.string() + ": " + last_os_error());
    return {};
}

Status move_folders(const std::string& install) {
    fs::path current;
    // current holds the path as already rewritten, so later levels are looked for under moved
    // parents. For /x/a\b/c\d, /x/a\b goes to /x/a/b, then /x/a/b/c\d goes to /x/a/b/c/d.
    for (const auto& part : fs::path(install)) {
        const std::string component = part.string();
        if (component.find('\\') == std::string::npos) {
            current /= part;
            continue;
        }
        const fs::path old_path = current / part;
        fs::path new_path = current;
        for (const auto& piece : backslash_pieces(component)) new_path /= piece;
        // A level that is not found, say one already moved by hand, is passed over, but current
        // still advances to its new path.
        if (exists_following_links(old_path))
            if (auto moved = move_level(old_path, new_path); !moved) return moved;
        current = new_path;
    }
    return {};
}

template <class Json>
void rebase_json_strings(Json& value, const std::string& from, const std::string& to) {
    // Only string values are rebased; objects and arrays are walked into, and numbers, booleans
    // and nulls stay as they are.
    if (value.is_string()) value = rebase_path_text(value.template get_ref<const std::string&>(), from, to);
    else if (value.is_structured())
        for (auto& inner : value) rebase_json_strings(inner, from, to);
}

Status rebase_state_file(const std::string& from, const std::string& to) {
    const std::string path = state_file_path();
    const auto text = read_file(path);
    // No state file means nothing to point elsewhere, and that is not a failure; an unparsable one
    // is left untouched the same way.
    if (!text) return {};
    // The plain json type keeps object members in byte order of their keys.
    auto document = parse_json(*text);
    if (!document) return {};
    rebase_json_strings(*document, from, to);
    return write_file_atomically(path, pretty_json(nlohmann::ordered_json(*document)));
}

void rebase_toml_strings(toml::node& node, const std::string& from, const std::string& to) {
    if (auto* text = node.as_string()) {
        *text = rebase_path_text(text->get(), from, to);
    } else if (auto* table = node.as_table()) {
        for (auto&& [key, inner] : *table) rebase_toml_strings(inner, from, to);
    } else if (auto* array = node.as_array()) {
        for (auto& inner : *array) rebase_toml_strings(inner, from, to);
    }
}

Status rebase_install_config(const std::string& folder, const std::string& from, const std::string& to) {
    const std::string path = join_path(folder, "config.toml");
    const auto text = read_file_text(path);
    // A missing or unparsable config.toml is left as it is, without failing the move.
    if (!text) return {};
    auto document = parse_toml_document(*text);
    if (!document) return {};
    rebase_toml_strings(*document, from, to);
    std::ostringstream written;
    written << *document;
    // The file is rewritten whole from the parsed document, with install_config_header as its
    // first line.
    return write_file_atomically(path, std::string(install_config_header) + "\n" + written.str() + "\n");
}

}  // namespace

Status move_install_folder_allowed(const App& app, const std::string& install) {
    // This launcher's own running flag covers its builds; the lock on the install folder covers a
    // build that is not this launcher's.
    if (app.running()->running.load() || build_lock_held(install))
        return fail("A build is running. Move the install folder when it has finished.");
    return {};
}

Result<std::string> move_install_folder(const std::string& install) {
    if (is_game_running(install)) return fail("Close the game first, then try again.");
    // Without backslashes the target is the install itself: nothing is renamed, and every stored
    // path is rebased onto the same text.
    const std::string target = slash_fix_target(install).value_or(install);
    if (auto checked = check_pieces(install); !checked) return fail(checked.error());
    if (auto moved = move_folders(install); !moved) return fail(moved.error());
    if (auto state = rebase_state_file(install, target); !state) return fail(state.error());
    // The config is read from the target, because by this step the folder has already moved there.
    if (auto config = rebase_install_config(target, install, target); !config) return fail(config.error());
    return target;
}

}  // namespace orvex
