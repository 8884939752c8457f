#include "ready/save_move_settle.h"

#include "buildrun/build_commands.h"
#include "common/path_text.h"
#include "ready/copied_saves.h"
#include "ready/game_ini_saves.h"
#include "ready/game_settings.h"
#include "ready/save_copies.h"
#include "ready/save_overlap.h"
#include "ready/state_files.h"
#include "ready/work_lock.h"

#include <unistd.h>

#include <filesystem>

namespace orvex {
namespace {

std::string not_settled_yet(const std::string& why) {
    return "The saves' last move was stopped part-way and can't be settled yet: " + why;
}

}  // namespace

void record_saves_place(const std::string& install, const std::string& place) {
    auto state = read_state_file();
    if (!state || state->install != install || state->saves == place) return;
    state->saves = place;
    (void)save_state(*state);
}

Status finish_save_move(SaveMove move) {
    const auto files = read_game_inis(move.install);
    if (!files) return fail(files.error());
    if (auto pointed = point_game_inis(*files, save_paths_for(move.to)); !pointed) return pointed;
    if (move.phase != SaveMovePhase::emptying) {
        move.phase = SaveMovePhase::emptying;
        if (auto written = write_save_move(move); !written) return written;
    }
    record_saves_place(move.install, move.to);
    const MovePlace old_place = move_place(move, move.from);
    const MovePlace new_place = move_place(move, move.to);
    if (!one_save_place(old_place.where, new_place.where)) {
        if (auto removed = remove_copies_of(old_place.where, new_place, move.copied); !removed) return removed;
        ::rmdir(old_place.where.save_dir.c_str());  // once empty; a link the player made stays
    }
    remove_save_move();
    return {};
}

Status take_back_save_move(const SaveMove& move) {
    const auto files = read_game_inis(move.install);
    if (!files) return fail(files.error());
    if (auto pointed = point_game_inis_back(*files, save_paths_for(move.from)); !pointed) return pointed;
    // A page that showed the new place while the move was under way may have
    // saved it since.
    record_saves_place(move.install, move.from);
    const MovePlace old_place = move_place(move, move.from);
    const MovePlace new_place = move_place(move, move.to);
    if (!one_save_place(new_place.where, old_place.where)) {
        remove_partial_copies(new_place.where);
        if (auto removed = remove_copies_of(new_place.where, old_place, move.copied); !removed) return removed;
    }
    remove_save_move();
    for (const auto& folder : move.made) ::rmdir(folder.c_str());
    return {};
}

namespace {

// The install folder the saved state names when it is another than the move's:
// the player has moved on (the folder renamed or moved and found again, say),
// and the move's places are no longer the launcher's to settle.
std::optional<std::string> another_install_than(const SaveMove& move) {
    auto state = read_state_file();
    if (!state || state->install == move.install) return std::nullopt;
    std::error_code error;
    if (std::filesystem::equivalent(state->install, move.install, error)) return std::nullopt;
    return std::move(state->install);
}

// The record goes, and nothing of the move's places is touched. Settings then
// shows where the game of the launcher's own install reads.
void drop_for_another_install(const std::string& install) {
    remove_save_move();
    if (const auto place = save_place_the_game_reads(install)) record_saves_place(install, *place);
}

// The files the move was moving are in `place` and none are where the settle
// would keep them (that folder was made anew since): the game is sent to them,
// and nothing is deleted.
Status follow_the_saves(const SaveMove& move, const GameInis& files, const std::string& place) {
    if (auto pointed = point_game_inis(files, save_paths_for(place)); !pointed) return pointed;
    record_saves_place(move.install, place);
    if (place == move.from) remove_partial_copies(save_locations(move.install, move.to));
    remove_save_move();
    return {};
}

struct Settling {
    std::string kept;      // the place the game is to read
    bool copies_go = true;  // finished or taken back: the copies in the other place go
};

// The new place is kept once the record says the old one was being emptied or
// game.ini names the new one, since the saves the game keeps from then on are
// there; else the old one. But when the place to keep holds none of the files
// the move was moving (its folders were made anew since, and nothing there holds
// the bytes the move copied), and the other holds them, the other is kept as it is.
Settling settling_of(const SaveMove& move, const GameIni& read) {
    const bool finishing = move.phase == SaveMovePhase::emptying || names_save_paths(read.bytes, save_paths_for(move.to));
    Settling settling{finishing ? move.to : move.from};
    const std::string other = finishing ? move.from : move.to;
    if (!holds_any_of(move_place(move, settling.kept), move.copied) &&
        holds_any_of(move_place(move, other), move.copied))
        settling = {other, false};
    return settling;
}

}  // namespace

Result<std::optional<SettledMove>> settle_left_save_move(App& app, const GameRunningTest& game_running) {
    auto move = read_save_move();
    if (!move) return std::optional<SettledMove>();
    // The game may be writing in either place.
    if (game_running()) return fail(std::string(close_game_first));
    if (const auto install = another_install_than(*move)) {
        drop_for_another_install(*install);
        return std::optional<SettledMove>();
    }
    if (build_running_in(app, move->install)) return fail(std::string(build_running_saves));
    const auto files = read_game_inis(move->install);
    if (!files) return fail(not_settled_yet(files.error()));
    if (!files->read) return fail(not_settled_yet(join_path(move->install, "work/build/game.ini") + " isn't there."));
    const Settling how = settling_of(*move, *files->read);
    const bool finished = how.kept == move->to;
    const Status settled = !how.copies_go ? follow_the_saves(*move, *files, how.kept)
                           : finished     ? finish_save_move(*move)
                                          : take_back_save_move(*move);
    if (!settled) return fail(not_settled_yet(settled.error()));
    return std::optional<SettledMove>(SettledMove{std::move(*move), finished});
}

Result<std::optional<SettledMove>> settle_save_move(App& app, const GameRunningTest& game_running) {
    if (!read_save_move()) return std::optional<SettledMove>();
    const auto lock = take_work_lock();
    if (!lock) return fail(lock.error());
    return settle_left_save_move(app, game_running);
}

}  // namespace orvex
