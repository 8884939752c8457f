/*
 * Reads each game.ini that an install may hold, tells which save place the one the game reads
 * names, and rewrites only its ORVEX_SAVE= and ORVEX_SETTINGS_FILE= lines. read_game_inis collects
 * the files in lookup order, and the first one present becomes `read`. point_game_inis then
 * rewrites the others before `read`, putting the named saves on disk before each write.
 * point_game_inis_back first drops the files that already name the paths. restore_game_inis puts
 * back the earlier bytes of files that named the paths then but have changed since.
 */
#include "ready/game_ini_saves.h"

#include "common/atomic_file.h"
#include "common/durable_copy.h"
#include "common/file_tests.h"
#include "common/file_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/built_game.h"
#include "ready/game_settings.h"
#include "ready/path_removal.h"

#include <array>
#include <filesystem>
#include <map>

namespace orvex {
namespace {

// Keys are matched at the very start of a line, with no trimming, so an indented key line is
// neither rewritten here nor counted by names_save_paths.
constexpr std::string_view save_key = "ORVEX_SAVE=";
constexpr std::string_view settings_key = "ORVEX_SETTINGS_FILE=";

// The folders whose game.ini the game may read, in the order it is looked for.
constexpr std::array<std::string_view, 3> read_places{"work/build", "game", ""};
// Read only after all of read_places, and it becomes `read` only when none of those three holds a
// game.ini.
constexpr std::string_view previous_place = "work/previous/build";

Result<std::optional<GameIni>> read_place(std::string_view install, std::string_view below) {
    GameIni file;
    file.path = join_path(join_path(install, below), "game.ini");
    // Only work/build's file gets the short name; the others are named by their full path, as the
    // errors described in the header expect.
    file.name = below == read_places[0] ? "game.ini" : file.path;
    const auto failed = [&](const std::string& error) { return fail(file.name + ": " + error); };
    // An absent file is no error: the empty optional makes read_game_inis skip this place.
    // Anything that is there but can't be opened or read fails the whole read.
    if (nothing_at(file.path)) return std::optional<GameIni>();
    // The file is read through the folder handle from open_folder_below, not by its joined path,
    // so nothing below the install folder is read through a link.
    const auto folder = open_folder_below(std::string(install), below);
    if (!folder) return failed(folder.error());
    auto bytes = read_file_at(folder->get(), "game.ini");
    if (!bytes) return failed(bytes.error());
    file.bytes = std::move(*bytes);
    return std::optional<GameIni>(std::move(file));
}

// The pointers point into `files` and are valid only while it lives; `read` comes first.
std::vector<const GameIni*> files_of(const GameInis& files) {
    std::vector<const GameIni*> all;
    if (files.read) all.push_back(&*files.read);
    for (const auto& file : files.others) all.push_back(&file);
    return all;
}

// The saves `file` is to name put on disk first: else a power loss could leave
// game.ini naming copies that come back empty, their originals deleted.
Status flush_named_saves(const GameIni& file, const SavePaths& paths) {
    // The paths are taken relative to this game.ini's folder, as the game reads them: work/build
    // plus "../../save" is the install's save folder.
    const std::string folder = parent_path(file.path).value_or("");
    const std::string settings = join_path(folder, paths.settings);
    // For the settings file its parent folder is put on disk, or the path itself when it has no
    // parent.
    return flush_to_disk({join_path(folder, paths.save), parent_path(settings).value_or(settings)});
}

Status point(const GameIni& file, const SavePaths& paths) {
    const std::string bytes = with_save_paths(file.bytes, paths.save, paths.settings);
    // A file that already names both paths, each line ending in "\n", is neither flushed nor
    // written.
    if (bytes == file.bytes) return {};
    if (auto flushed = flush_named_saves(file, paths); !flushed) return flushed;
    if (auto written = write_file_atomically(file.path, bytes); !written) return fail(file.name + ": " + written.error());
    return {};
}

}  // namespace

SavePaths save_paths_for(std::string_view place) {
    if (place == "appdata") {
        // The install path is left empty because "appdata" locations come from the data folder
        // alone.
        const SaveLocations where = save_locations("", place);
        return {where.save_dir, where.settings_file};
    }
    // Example: install/work/build/../../save is install/save, the same folder save_locations gives
    // for the install mode.
    return {"../../save", "../../settings.ini"};
}

std::string with_save_paths(std::string_view game_ini, std::string_view save, std::string_view settings) {
    std::string out;
    bool saw_save = false, saw_settings = false;
    for (size_t at = 0; at < game_ini.size();) {
        const size_t end = game_ini.find('\n', at);
        const size_t next = end == std::string_view::npos ? game_ini.size() : end + 1;
        // Each slice keeps its own "\n"; only the last line of the text may lack one.
        const std::string_view line = game_ini.substr(at, next - at);
        at = next;
        std::string_view key, value;
        // Every matching line is replaced, so duplicate key lines all get the new value.
        if (line.starts_with(save_key)) {
            key = save_key;
            value = save;
            saw_save = true;
        } else if (line.starts_with(settings_key)) {
            key = settings_key;
            value = settings;
            saw_settings = true;
        } else {
            out.append(line);
            continue;
        }
        out.append(key);
        out.append(value);
        out += '\n';
    }
    // Example: "A=1" with neither key becomes "A=1\n", then the two key lines are appended after
    // it.
    if ((!saw_save || !saw_settings) && !out.empty() && out.back() != '\n') out += '\n';
    if (!saw_save) out.append(save_key).append(save) += '\n';
    if (!saw_settings) out.append(settings_key).append(settings) += '\n';
    return out;
}

bool names_save_paths(std::string_view game_ini, const SavePaths& paths) {
    bool has_save_line = false;
    for (const auto line : split_lines(game_ini)) {
        if (line.starts_with(save_key)) {
            has_save_line = true;
            if (line.substr(save_key.size()) != paths.save) return false;
        } else if (line.starts_with(settings_key) && line.substr(settings_key.size()) != paths.settings) {
            return false;
        }
    }
    // A file with a matching settings line but no save line does not count; one with a matching
    // save line and no settings line does.
    return has_save_line;
}

Result<GameInis> read_game_inis(std::string_view install) {
    GameInis files;
    // The first place that has a file becomes `read`, and the later ones go to others.
    for (const auto below : read_places) {
        auto file = read_place(install, below);
        if (!file) return fail(file.error());
        if (!*file) continue;
        if (!files.read) files.read = std::move(**file);
        else files.others.push_back(std::move(**file));
    }
    auto previous = read_place(install, previous_place);
    if (!previous) return fail(previous.error());
    if (*previous && !files.read) files.read = std::move(**previous);
    else if (*previous) files.others.push_back(std::move(**previous));
    return files;
}

std::optional<std::string> named_save_place(const GameInis& files) {
    if (!files.read) return std::nullopt;
    // Install is tried first, so it wins should both modes' paths ever be equal.
    for (const char* place : {"install", "appdata"})
        if (names_save_paths(files.read->bytes, save_paths_for(place))) return place;
    return std::nullopt;
}

std::optional<std::string> save_place_the_game_reads(std::string_view install) {
    const auto files = read_game_inis(install);
    if (!files) return std::nullopt;
    return named_save_place(*files);
}

std::optional<std::string> save_place_game_ini_points_to(std::string_view install) {
    const auto files = read_game_inis(install);
    if (!files || !files->read) return std::nullopt;
    const auto save = game_ini_path_in(files->read->bytes, install, "ORVEX_SAVE");
    if (!save) return std::nullopt;
    // The match is a case-sensitive substring test on the text alone; no path is resolved.
    const bool names_appdata = save->find("APPDATA") != std::string::npos || save->find("AppData") != std::string::npos;
    const bool outside =
        save->starts_with('/') && !path_lies_within(std::filesystem::path(*save), std::filesystem::path(install));
    return names_appdata || outside ? "appdata" : "install";
}

// The loop stops at the first failure, so later files and `read` keep their old lines.
Status point_game_inis(const GameInis& files, const SavePaths& paths) {
    // The one the game reads goes last: until it changes, the move has not happened.
    for (const auto& file : files.others)
        if (auto pointed = point(file, paths); !pointed) return pointed;
    if (files.read) return point(*files.read, paths);
    return {};
}

// The filter checks only names_save_paths, so a file with a right save line and no settings line
// is left alone.
Status point_game_inis_back(const GameInis& files, const SavePaths& paths) {
    GameInis pointing;
    for (const auto& file : files.others)
        if (!names_save_paths(file.bytes, paths)) pointing.others.push_back(file);
    if (files.read && !names_save_paths(files.read->bytes, paths)) pointing.read = files.read;
    return point_game_inis(pointing, paths);
}

void restore_game_inis(std::string_view install, const GameInis& before, const SavePaths& paths) {
    // When the install's files can't be read again, nothing is restored.
    const auto now = read_game_inis(install);
    if (!now) return;
    std::map<std::string, std::string_view> current;
    for (const auto* file : files_of(*now)) current[file->path] = file->bytes;
    for (const auto* file : files_of(before)) {
        const auto there = current.find(file->path);
        // A file that is gone now is not recreated, and a write that fails is ignored.
        if (names_save_paths(file->bytes, paths) && there != current.end() && there->second != file->bytes)
            (void)write_file_atomically(file->path, file->bytes);
    }
}

}  // namespace orvex
