#include "ready/save_moves.h"

#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/file_text.h"
#include "system/system_services.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

bool has_entries(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    return !error && entries != fs::directory_iterator();
}

}  // namespace

Status copy_tree(const fs::path& from, const fs::path& to) {
    if (auto made = create_folders(to.native()); !made) return made;
    std::error_code error;
    fs::directory_iterator entries(from, error), end;
    if (error) return fail(os_error_text(error));
    // The source is removed once the copy has succeeded, so a listing that breaks
    // off or an entry that cannot be read fails the copy rather than being passed
    // over: a save must never be lost on the way.
    for (; entries != end; entries.increment(error)) {
        std::error_code entry_error;
        const auto own_type = entries->symlink_status(entry_error).type();
        if (entry_error) return fail(os_error_text(entry_error));
        const fs::path target = to / entries->path().filename();
        if (own_type == fs::file_type::directory) {
            if (auto copied = copy_tree(entries->path(), target); !copied) return copied;
        } else if (!fs::copy_file(entries->path(), target, fs::copy_options::overwrite_existing, entry_error)) {
            return fail(os_error_text(entry_error));
        }
    }
    if (error) return fail(os_error_text(error));
    return {};
}

std::string with_save_paths(std::string_view game_ini, std::string_view save, std::string_view settings) {
    constexpr std::string_view save_key = "ORVEX_SAVE=";
    constexpr std::string_view settings_key = "ORVEX_SETTINGS_FILE=";
    const auto lines = split_lines(game_ini);
    // The lines joined, then one final line end: an empty file gets that end too.
    if (lines.empty()) return "\n";
    std::string out;
    for (const auto line : lines) {
        if (line.starts_with(save_key)) {
            out.append(save_key);
            out.append(save);
        } else if (line.starts_with(settings_key)) {
            out.append(settings_key);
            out.append(settings);
        } else {
            out.append(line);
        }
        out += '\n';
    }
    return out;
}

Status move_saves(const std::string& install, const std::string& to, const GameRunningTest& running) {
    if (to != "install" && to != "appdata") return fail("unknown place");
    if (running()) return fail(std::string(close_game_first));

    const std::string from = to == "install" ? "appdata" : "install";
    const SaveLocations source = save_locations(install, from);
    const SaveLocations target = save_locations(install, to);

    if (has_entries(target.save_dir) || is_file(target.settings_file)) {
        const std::string holder = parent_path(target.save_dir).value_or(std::string());
        return fail("There are already saves in " + holder + ". Move or delete them first.");
    }

    if (is_folder(source.save_dir)) {
        if (auto copied = copy_tree(source.save_dir, target.save_dir); !copied)
            return fail("copying the saves: " + copied.error());
    } else if (auto made = create_folders(target.save_dir); !made) {
        return made;
    }

    if (is_file(source.settings_file)) {
        std::error_code error;
        fs::copy_file(source.settings_file, target.settings_file, fs::copy_options::overwrite_existing, error);
        if (error) return fail("copying settings.ini: " + os_error_text(error));
    }

    // game.ini sits in work/build, so the install folder is two levels up.
    const bool to_install = to == "install";
    const std::string save_value = to_install ? "../../save" : target.save_dir;
    const std::string settings_value = to_install ? "../../settings.ini" : target.settings_file;
    const std::string game_ini = join_path(join_path(join_path(install, "work"), "build"), "game.ini");
    if (auto text = read_file_text(game_ini)) {
        auto written = write_file_atomically(game_ini, with_save_paths(*text, save_value, settings_value));
        if (!written) return fail("game.ini: " + written.error());
    }

    std::error_code ignored;
    fs::remove_all(source.save_dir, ignored);
    fs::remove(source.settings_file, ignored);
    return {};
}

Status move_saves(const std::string& install, const std::string& to) {
    return move_saves(install, to, game_process_running);
}

}  // namespace orvex
