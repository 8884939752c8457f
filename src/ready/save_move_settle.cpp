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
    const SaveLocations old_place = save_locations(move.install, move.from);
    const SaveLocations new_place = save_locations(move.install, move.to);
    if (!one_save_place(old_place, new_place)) {
        remove_copies_of(old_place, new_place, move.copied);
        ::rmdir(old_place.save_dir.c_str());  // once empty; a link the player made stays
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
    const SaveLocations old_place = save_locations(move.install, move.from);
    const SaveLocations new_place = save_locations(move.install, move.to);
    if (!one_save_place(new_place, old_place)) {
        remove_partial_copies(new_place);
        remove_copies_of(new_place, old_place, move.copied);
    }
    remove_save_move();
    for (const auto& folder : move.made) ::rmdir(folder.c_str());
    return {};
}

Result<std::optional<SettledMove>> settle_left_save_move(App& app) {
    auto move = read_save_move();
    if (!move) return std::optional<SettledMove>();
    if (build_running_in(app, move->install)) return fail(std::string(build_running_saves));
    const auto files = read_game_inis(move->install);
    if (!files) return fail(not_settled_yet(files.error()));
    if (!files->read) return fail(not_settled_yet(join_path(move->install, "work/build/game.ini") + " isn't there."));
    // The game reads game.ini: once that names the new place, the saves it keeps
    // from then on are there, and only finishing keeps them.
    const bool finished = move->phase == SaveMovePhase::emptying ||
                          names_save_paths(files->read->bytes, save_paths_for(move->to));
    if (auto settled = finished ? finish_save_move(*move) : take_back_save_move(*move); !settled)
        return fail(not_settled_yet(settled.error()));
    return std::optional<SettledMove>(SettledMove{std::move(*move), finished});
}

Result<std::optional<SettledMove>> settle_save_move(App& app) {
    if (!read_save_move()) return std::optional<SettledMove>();
    const auto lock = take_work_lock();
    if (!lock) return fail(lock.error());
    return settle_left_save_move(app);
}

}  // namespace orvex
