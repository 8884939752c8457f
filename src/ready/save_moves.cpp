#include "ready/save_moves.h"

#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/file_text.h"
#include "common/folder_entries.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/path_removal.h"
#include "ready/save_overlap.h"
#include "system/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;

bool has_entries(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    return !error && entries != fs::directory_iterator();
}

// The type of what is at `path` itself, a link not followed; none when nothing is.
std::optional<mode_t> type_here(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mode & S_IFMT;
}

bool exists_here(const std::string& path) { return type_here(path).has_value(); }

// `folder` and those of its ancestors that don't exist yet, deepest first.
std::vector<std::string> missing_folders(const std::string& folder) {
    std::vector<std::string> missing;
    for (std::optional<std::string> at = folder; at && !at->empty() && !exists_here(*at); at = parent_path(*at))
        missing.push_back(*at);
    return missing;
}

// The name beside `path` under which its new content is made before it is
// renamed into place.
std::string working_name(const std::string& path) {
    return with_file_name(path, "." + file_name(path).value_or("saves") + ".moving");
}

// What one attempt at a move adds to the target place. Unless the move is kept,
// it is taken back when the attempt ends: the copies and the folders it made go
// again, so the target is left as it was and a retry is not refused because of
// it. Saves an earlier attempt left there are this move's own copy and stay.
class TargetChanges {
public:
    TargetChanges(const SaveLocations& target, bool saves_there)
        : target_(target), made_folders_(missing_folders(target.save_dir)),
          save_dir_existed_(exists_here(target.save_dir)), saves_there_(saves_there) {}
    TargetChanges(const TargetChanges&) = delete;
    TargetChanges& operator=(const TargetChanges&) = delete;
    ~TargetChanges() {
        if (!kept_) take_back();
    }

    void settings_copied() { settings_copied_ = true; }
    void keep() { kept_ = true; }

private:
    void take_back() {
        if (settings_copied_) ::unlink(target_.settings_file.c_str());
        if (saves_there_) return;
        if (save_dir_existed_) {
            // It held nothing before the move (or the move was refused).
            if (const auto names = folder_entries(target_.save_dir))
                for (const auto& name : *names) (void)remove_path_tree(join_path(target_.save_dir, name));
        } else {
            (void)remove_path_tree(target_.save_dir);
        }
        for (const auto& folder : made_folders_) ::rmdir(folder.c_str());
    }

    const SaveLocations target_;
    const std::vector<std::string> made_folders_;
    const bool save_dir_existed_;
    const bool saves_there_;
    bool settings_copied_ = false;
    bool kept_ = false;
};

// The save folder is copied beside its place and renamed into it, so a move
// stopped half-way (the launcher killed) leaves no half copy where saves are
// looked for. A folder there already is empty and is replaced. A link the player
// made to a folder elsewhere is kept: the copy is made beside the folder it
// points to and renamed into that, or, where that cannot be, goes through it.
Status copy_saves(const std::string& from, const std::string& to) {
    std::string place = to;
    if (type_here(to) == S_IFLNK) {
        const auto pointed_to = canonical_path(to);
        if (!pointed_to) return copy_tree(from, to);
        place = pointed_to->native();
    }
    const std::string aside = working_name(place);
    (void)remove_path_tree(aside);  // left by a move that was stopped
    auto copied = copy_tree(from, aside);
    if (copied && ::rename(aside.c_str(), place.c_str()) != 0) {
        copied = fail(last_os_error());
        (void)remove_path_tree(aside);
        if (place != to) return copy_tree(from, to);  // a mount point, say
        return copied;
    }
    if (!copied) (void)remove_path_tree(aside);
    return copied;
}

// A file copied beside `to` and renamed into place.
Status copy_file_aside(const std::string& from, const std::string& to) {
    const std::string aside = working_name(to);
    std::error_code error, ignored;
    fs::remove(aside, ignored);
    fs::copy_file(from, aside, error);
    if (!error) fs::rename(aside, to, error);
    if (!error) return {};
    fs::remove(aside, ignored);
    return fail(os_error_text(error));
}

constexpr std::string_view save_key = "ORVEX_SAVE=";
constexpr std::string_view settings_key = "ORVEX_SETTINGS_FILE=";

// The values game.ini is to hold for the new place.
struct SavePaths {
    std::string save;
    std::string settings;
};

// Whether game.ini names the new place already: it has a save line, and every
// line of either key holds the new value.
bool names_place(std::string_view game_ini, const SavePaths& paths) {
    bool has_save_line = false;
    for (const auto line : split_lines(game_ini)) {
        if (line.starts_with(save_key)) {
            has_save_line = true;
            if (line.substr(save_key.size()) != paths.save) return false;
        } else if (line.starts_with(settings_key) && line.substr(settings_key.size()) != paths.settings) {
            return false;
        }
    }
    return has_save_line;
}

// Whether both paths lead to one file or folder.
bool same_file(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}

// How far an earlier attempt at the same move got (the launcher killed during
// it), judged from what it left; none when the target holds saves of its own.
enum class MoveStage {
    fresh,    // the target holds nothing
    copied,   // the target holds this move's copy of the saves; settings.ini, game.ini may be left
    pointed,  // game.ini names the target, which holds everything the old place still holds
};

std::optional<MoveStage> stage_of_move(const SaveLocations& source, const SaveLocations& target,
                                       const std::string* game_ini, const SavePaths& paths) {
    const bool target_settings = is_file(target.settings_file);
    if (!has_entries(target.save_dir) && !target_settings) return MoveStage::fresh;
    // One place reached two ways (a link, or the data folder as the install
    // folder): what is there is no copy, and emptying the old place would lose it.
    if (same_file(source.save_dir, target.save_dir) || same_file(source.settings_file, target.settings_file))
        return std::nullopt;
    const bool source_settings = is_file(source.settings_file);
    const bool same_settings =
        source_settings && target_settings && same_file_contents(source.settings_file, target.settings_file);
    const SaveOverlap saves = save_overlap(source.save_dir, target.save_dir);
    if (saves == SaveOverlap::same && (!target_settings || same_settings)) return MoveStage::copied;
    if (saves != SaveOverlap::other && (!source_settings || same_settings) && game_ini && names_place(*game_ini, paths))
        return MoveStage::pointed;
    return std::nullopt;
}

// The save folder put in the target place, unless an earlier attempt put it there.
Status copy_into_target(const SaveLocations& source, const SaveLocations& target, MoveStage stage) {
    if (stage != MoveStage::fresh) return {};
    if (is_folder(source.save_dir)) {
        if (auto copied = copy_saves(source.save_dir, target.save_dir); !copied)
            return fail("copying the saves: " + copied.error());
        return {};
    }
    return create_folders(target.save_dir);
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
    // game.ini sits in work/build, so the install folder is two levels up.
    const bool to_install = to == "install";
    const SavePaths paths{to_install ? "../../save" : target.save_dir,
                          to_install ? "../../settings.ini" : target.settings_file};
    const std::string game_ini = join_path(join_path(join_path(install, "work"), "build"), "game.ini");
    const auto game_ini_text = read_file_text(game_ini);

    const auto stage = stage_of_move(source, target, game_ini_text ? &*game_ini_text : nullptr, paths);
    if (!stage) {
        const std::string holder = parent_path(target.save_dir).value_or(std::string());
        return fail("There are already saves in " + holder + ". Move or delete them first.");
    }

    if (*stage != MoveStage::pointed) {
        TargetChanges changes(target, *stage == MoveStage::copied);
        if (auto copied = copy_into_target(source, target, *stage); !copied) return copied;
        if (is_file(source.settings_file) && !is_file(target.settings_file)) {
            if (auto copied = copy_file_aside(source.settings_file, target.settings_file); !copied)
                return fail("copying settings.ini: " + copied.error());
            changes.settings_copied();
        }
        if (game_ini_text) {
            auto written = write_file_atomically(game_ini, with_save_paths(*game_ini_text, paths.save, paths.settings));
            if (!written) return fail("game.ini: " + written.error());
        }
        changes.keep();
    }

    // Everything is in its new place and game.ini points at it: only now is the
    // old place emptied.
    std::error_code ignored;
    fs::remove_all(source.save_dir, ignored);
    fs::remove(source.settings_file, ignored);
    return {};
}

Status move_saves(const std::string& install, const std::string& to) {
    return move_saves(install, to, game_process_running);
}

}  // namespace orvex
