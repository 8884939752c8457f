#include "ready/save_move_settle.h"

#include "buildrun/build_commands.h"
#include "ready/game_ini_saves.h"
#include "ready/game_settings.h"
#include "ready/save_copies.h"
#include "ready/save_overlap.h"
#include "ready/state_files.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace orvex {

namespace fs = std::filesystem;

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
    if (!one_save_place(old_place, save_locations(move.install, move.to))) {
        std::error_code ignored;
        fs::remove_all(old_place.save_dir, ignored);
        fs::remove(old_place.settings_file, ignored);
    }
    remove_save_move();
    return {};
}

Status take_back_save_move(const SaveMove& move) {
    const auto files = read_game_inis(move.install);
    if (!files) return fail(files.error());
    if (auto pointed = point_game_inis(*files, save_paths_for(move.from)); !pointed) return pointed;
    const SaveLocations target = save_locations(move.install, move.to);
    if (!one_save_place(target, save_locations(move.install, move.from))) {
        const bool made_save_folder = std::find(move.made.begin(), move.made.end(), target.save_dir) != move.made.end();
        remove_copies(target, !made_save_folder);
    }
    remove_save_move();
    for (const auto& folder : move.made) ::rmdir(folder.c_str());
    return {};
}

Result<std::optional<SettledMove>> settle_save_move(App& app) {
    auto move = read_save_move();
    if (!move) return std::optional<SettledMove>();
    if (build_running_in(app, move->install)) return fail(std::string(build_running_saves));
    const auto files = read_game_inis(move->install);
    if (!files) return fail(files.error());
    // The game reads game.ini: once that names the new place, the saves it keeps
    // from then on are there, and only finishing keeps them.
    const bool finished = move->phase == SaveMovePhase::emptying ||
                          (files->read && names_save_paths(files->read->bytes, save_paths_for(move->to)));
    if (auto settled = finished ? finish_save_move(*move) : take_back_save_move(*move); !settled)
        return fail(settled.error());
    return std::optional<SettledMove>(SettledMove{std::move(*move), finished});
}

}  // namespace orvex
