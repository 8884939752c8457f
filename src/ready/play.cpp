#include "ready/play.h"

#include "buildrun/build_commands.h"
#include "buildrun/dlc_extract.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/built_game.h"
#include "system/child_process.h"
#include "ready/game_watch.h"
#include "ready/state_files.h"
#include "ready/work_lock.h"
#include "themes/themes.h"

#include <memory>

namespace orvex {
namespace {

namespace fs = std::filesystem;

bool is_off(const std::optional<bool>& flag) { return flag == false; }

}  // namespace

std::vector<std::pair<std::string, std::string>> game_environment(const PlayArgs& args,
                                                                  const std::optional<fs::path>& themes_folder,
                                                                  const std::vector<std::string>& saved_disabled) {
    std::vector<std::pair<std::string, std::string>> env;
    if (is_off(args.mods)) {
        env.emplace_back("ORVEX_MODS", "none");
    } else {
        const auto& disabled = args.disabledMods ? *args.disabledMods : saved_disabled;
        if (!disabled.empty()) env.emplace_back("ORVEX_MODS_DISABLED", join_texts(disabled, ";"));
    }
    if (is_off(args.controlsHint)) env.emplace_back("ORVEX_KEYS_NOTICE", "0");
    if (is_off(args.cheats)) env.emplace_back("ORVEX_CHEATS", "0");
    if (args.updateNotice && !args.updateNotice->empty()) env.emplace_back("ORVEX_UPDATE_NOTICE", *args.updateNotice);
    if (themes_folder) env.emplace_back("ORVEX_THEMES_DIR", path_text(*themes_folder));
    if (args.theme && !args.theme->empty()) env.emplace_back("ORVEX_THEME", *args.theme);
    return env;
}

Status play(App& app, const PlayArgs& args) {
    // The build is still making the game, and its add-on step would run beside
    // the one below.
    if (build_running_in(app, args.install)) return fail(std::string(build_running_refusal));
    // A second game from the same folder would get a second watcher, and the
    // play time would be counted twice.
    if (is_game_running(args.install)) return fail(std::string(game_already_running));
    // Another launcher window moving the saves or uninstalling: the game would
    // write its saves in a place that is being moved or removed. Held until the
    // game has started, so that such work asked for meanwhile finds it running.
    const auto records_lock = take_work_lock_for_play();
    if (!records_lock) return fail(records_lock.error());
    extract_dlc_only(app, args.install);

    const fs::path game = game_executable_path(args.install);
    ChildCommand command = system_command(game);
    command.current_dir(path_text(game.parent_path()));
    // The game is the player's: it goes on when the launcher ends.
    command.outlives_launcher();
    std::vector<std::string> saved_disabled;
    if (!args.disabledMods) {
        if (auto state = read_state_file()) saved_disabled = std::move(state->disabledMods);
    }
    for (const auto& [name, value] : game_environment(args, themes_dir(app), saved_disabled))
        command.env(name, value);

    const WallTime start_instant = std::chrono::system_clock::now();
    auto child = command.spawn();
    if (!child) return fail("couldn't start the game (" + child.error() + ")");

    const uint64_t start = unix_now();
    Played played = load_played(args.install);
    played.lastPlayed = start;
    save_played(played);

    const std::string action = args.onPlay.value_or("hide");
    if (action == "minimise") {
        app.minimise_window();
    } else if (action == "hide") {
        app.hide_window();
    } else if (action == "close") {
        // The game runs on unwatched; this run's play time is never added.
        app.exit(0);
        return {};
    }

    auto data = std::make_shared<WatchData>(WatchData{std::move(*child), args.install, action, start, start_instant});
    Status watching = app.start_thread("orvex-watch", [&app, data] { watch_game(app, std::move(*data)); });
    if (!watching) {
        // Nobody would bring a hidden window back when the game ends.
        if (action == "hide") app.show_window();
        return fail("the game started, but the launcher can't watch it (" + watching.error() + ")");
    }
    return {};
}

}  // namespace orvex
