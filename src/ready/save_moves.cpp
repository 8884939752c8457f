#include "ready/save_moves.h"

#include "buildrun/build_commands.h"
#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/path_text.h"
#include "ready/copied_saves.h"
#include "ready/game_ini_saves.h"
#include "ready/odd_save_entries.h"
#include "ready/save_copies.h"
#include "ready/save_move_record.h"
#include "ready/save_move_settle.h"
#include "ready/save_overlap.h"
#include "ready/state_files.h"
#include "ready/work_lock.h"
#include "system/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

bool exists_here(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// `folder` and those of its ancestors that don't exist yet.
std::vector<std::string> missing_folders(const std::string& folder) {
    std::vector<std::string> missing;
    for (std::optional<std::string> at = folder; at && !at->empty() && !exists_here(*at); at = parent_path(*at))
        missing.push_back(*at);
    return missing;
}

// The folders a move makes, for the save folder and for its record, deepest first.
std::vector<std::string> folders_to_make(const SaveLocations& target) {
    auto made = missing_folders(target.save_dir);
    for (auto& folder : missing_folders(parent_path(save_move_path()).value_or(""))) made.push_back(std::move(folder));
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    made.erase(std::unique(made.begin(), made.end()), made.end());
    return made;
}

bool same_settings(const SaveLocations& source, const SaveLocations& target) {
    return is_file(source.settings_file) && is_file(target.settings_file) &&
           same_file_contents(source.settings_file, target.settings_file);
}

// Whether the target holds this move's copy of the saves (left by a launcher that
// kept no record of its moves, stopped after the copy) or nothing; none when it
// holds saves of its own.
enum class MoveStage { fresh, copied };

std::optional<MoveStage> stage_of_move(const SaveLocations& source, const SaveLocations& target) {
    const bool target_settings = is_file(target.settings_file);
    if (!has_entries(target.save_dir) && !target_settings) return MoveStage::fresh;
    if (one_save_place(source, target)) return std::nullopt;
    if (save_overlap(source.save_dir, target.save_dir) == SaveOverlap::same &&
        (!target_settings || same_settings(source, target)))
        return MoveStage::copied;
    return std::nullopt;
}

// Whether the target holds nothing but copies of files the source holds too, the
// same bytes under the same names: what a move stopped while its old place was
// being emptied leaves there once its record is gone (dropped with an install
// folder renamed since). Those can go before the move, since the source keeps them.
bool holds_only_copies_of(const SaveLocations& target, const SaveLocations& source) {
    if (one_save_place(source, target)) return false;
    return save_overlap(target.save_dir, source.save_dir) != SaveOverlap::other &&
           (!is_file(target.settings_file) || same_settings(target, source));
}

// The saves and settings.ini put in the target place, unless an earlier attempt
// put them there. `note_target` is told of the folders that hold the copies
// before the game could find them there.
Status copy_into_target(const SaveLocations& source, const SaveLocations& target, MoveStage stage,
                        const BeforePlacing& note_target) {
    if (stage == MoveStage::fresh) {
        if (!is_folder(source.save_dir)) {
            if (auto made = create_folders(target.save_dir); !made) return made;
        } else if (auto copied = copy_saves(source.save_dir, target.save_dir, note_target); !copied) {
            return fail("copying the saves: " + copied.error());
        }
    }
    // Once more as they are in place, before settings.ini joins them.
    if (auto noted = note_target(target.save_dir); !noted) return noted;
    if (is_file(source.settings_file) && !is_file(target.settings_file)) {
        if (auto copied = copy_file_aside(source.settings_file, target.settings_file); !copied)
            return fail("copying settings.ini: " + copied.error());
    }
    return {};
}

// The game reads from the target already (a move of a launcher that kept no
// record, stopped after game.ini was rewritten): the saves it keeps are there.
// The old place is emptied only when everything in it is in the target too;
// otherwise it is left as it is, and only game.ini and the state follow.
Status move_to_where_the_game_reads(SaveMove move, const GameInis& files, const SaveLocations& source,
                                    const SaveLocations& target) {
    const bool source_settings = is_file(source.settings_file);
    const bool within = one_save_place(source, target) ||
                        (save_overlap(source.save_dir, target.save_dir) != SaveOverlap::other &&
                         (!source_settings || same_settings(source, target)));
    if (within) {
        move.phase = SaveMovePhase::emptying;
        move.from_folders = place_folders(source);
        move.to_folders = place_folders(target);
        if (auto written = write_save_move(move); !written) return written;
        return finish_save_move(std::move(move));
    }
    if (auto pointed = point_game_inis(files, save_paths_for(move.to)); !pointed) return pointed;
    record_saves_place(move.install, move.to);
    return {};
}

// The copies made under a record of the move. Finishing points every game.ini at
// them and only then empties the old place; a failure before that takes back
// what the move put into the new one.
Status copy_and_finish(SaveMove move, const GameInis& files, const SaveLocations& source, const SaveLocations& target,
                       MoveStage stage) {
    move.made = folders_to_make(target);
    move.copied = copied_saves_of(source);
    move.from_folders = place_folders(source);
    if (auto written = write_save_move(move); !written) {
        for (const auto& folder : move.made) ::rmdir(folder.c_str());
        return written;
    }
    // The record notes the folders of the copies before they are where the game
    // looks: only what is in them is the move's.
    const auto note_target = [&](const std::string& save_folder) -> Status {
        auto folders = place_folders({save_folder, target.settings_file});
        if (folders == move.to_folders) return {};
        move.to_folders = std::move(folders);
        return write_save_move(move);
    };
    auto moved = copy_into_target(source, target, stage, note_target);
    if (moved) moved = finish_save_move(move);
    if (!moved && take_back_save_move(move)) restore_game_inis(move.install, files, save_paths_for(move.from));
    return moved;
}

// Whether a stopped move just settled was this very move, and finished: then
// there is nothing left to do.
bool is_this_move_finished(const std::optional<SettledMove>& settled, const std::string& install,
                           const std::string& to) {
    return settled && settled->finished && settled->move.install == install && settled->move.to == to;
}

}  // namespace

Status move_saves(App& app, const std::string& install, const std::string& to, const GameRunningTest& running) {
    if (to != "install" && to != "appdata") return fail("unknown place");
    if (build_running_in(app, install)) return fail(std::string(build_running_saves));
    if (state_file_path().empty()) return fail(std::string(no_save_move_record));
    // Held until the move is complete or taken back: another launcher started
    // meanwhile must not settle it as a move that was stopped, nor start the game.
    const auto lock = take_work_lock();
    if (!lock) return fail(lock.error());
    // Asked once the lock is held: a game started from another launcher window
    // before then runs by now.
    if (running()) return fail(std::string(close_game_first));
    const auto settled = settle_left_save_move(app, running);
    if (!settled) return fail(settled.error());
    if (is_this_move_finished(*settled, install, to)) return {};

    SaveMove move;
    move.install = install;
    move.from = to == "install" ? "appdata" : "install";
    move.to = to;
    const SaveLocations source = save_locations(install, move.from);
    const SaveLocations target = save_locations(install, to);
    if (auto in_the_way = entry_in_the_way(source, target)) return fail(std::move(*in_the_way));
    const auto files = read_game_inis(install);
    if (!files) return fail(files.error());
    const bool game_reads_target = files->read && names_save_paths(files->read->bytes, save_paths_for(to));
    auto stage = stage_of_move(source, target);
    if (!stage && !game_reads_target && holds_only_copies_of(target, source)) {
        if (auto removed = remove_copies_of(target, {source, place_folders(source)}, CopiedSaves()); !removed)
            return removed;
        stage = stage_of_move(source, target);
    }
    if (game_reads_target && stage != MoveStage::fresh)
        return move_to_where_the_game_reads(std::move(move), *files, source, target);
    if (!stage) {
        const std::string holder = parent_path(target.save_dir).value_or(std::string());
        return fail("There are already saves in " + holder + ". Move or delete them first.");
    }
    // The game reads from an empty place: the saves it is to find are in the old
    // one. game.ini names that first, so that until the copies are whole the game
    // and the record agree on where the saves are.
    if (game_reads_target) {
        if (auto pointed = point_game_inis(*files, save_paths_for(move.from)); !pointed) return pointed;
    }
    return copy_and_finish(std::move(move), *files, source, target, *stage);
}

Status move_saves(App& app, const std::string& install, const std::string& to) {
    return move_saves(app, install, to, game_process_running);
}

}  // namespace orvex
