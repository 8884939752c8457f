/*
 * Runs once a started game has ended. It waits for the process to exit, then adds the run's
 * wall-clock seconds to the played record and reports any theme the game chose during the run. For
 * a non-zero exit it also reports the exit code and the newest game log written since the start.
 * game_theme_since and latest_game_log both use modified_at to ignore files older than the run's
 * start instant.
 */
#include "ready/game_watch.h"

#include "common/json_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/file_text.h"
#include "ready/built_game.h"
#include "ready/state_files.h"
#include "themes/themes.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace orvex {
namespace {

namespace fs = std::filesystem;

std::optional<WallTime> modified_at(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // stat follows links, so the target's modification time is used, with full nanosecond
    // precision.
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                   std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

void watch_game(App& app, WatchData data) {
    // Waits for the game first, so everything below describes the finished run.
    const auto status = data.game.wait();

    Played played = load_played(data.install);
    const uint64_t now = unix_now();
    // A clock that went back adds nothing: a start of 1000 and a now of 990 adds 0 instead of
    // wrapping the unsigned subtraction.
    played.seconds += now >= data.start ? now - data.start : 0;
    save_played(played);

    // The window comes back only when the game was started with the "hide" action.
    if (data.action == "hide") app.show_window();
    if (auto theme = game_theme_since(data.install, data.start_instant))
        app.emit("game-theme", compact_json(nlohmann::json(*theme)));
    app.emit("played", "null");

    // The "played" event goes out whatever the outcome; a missing status or a raw status of 0
    // reports no crash.
    if (!status || status->raw == 0) return;
    // -1 stands in when the status holds no exit code.
    const int code = status->code().value_or(-1);
    const auto log = latest_game_log(data.install, data.start_instant);
    nlohmann::ordered_json crashed{{"code", code}, {"log", log ? path_text(*log) : std::string()}};
    app.emit("game-crashed", compact_json(crashed));
}

uint64_t unix_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // Times before the epoch count as 0.
    return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

std::optional<std::string> game_theme_since(std::string_view install, WallTime since) {
    const std::string build = join_path(join_path(install, "work"), "build");
    const auto game_ini = read_file_text(join_path(build, "game.ini"));
    if (!game_ini) return std::nullopt;

    constexpr std::string_view settings_key = "ORVEX_SETTINGS_FILE=";
    std::optional<std::string> settings;
    for (const auto line : split_lines(*game_ini)) {
        if (line.starts_with(settings_key)) {
            // The first settings line wins, and its value is taken relative to work/build, as the
            // game.ini's paths are.
            settings = join_path(build, trim(line.substr(settings_key.size())));
            break;
        }
    }
    if (!settings) return std::nullopt;

    // Only a settings file the game wrote during this run tells a new choice.
    const auto modified = modified_at(*settings);
    // A file written in the very instant of the start still counts.
    if (!modified || *modified < since) return std::nullopt;
    const auto text = read_file_text(*settings);
    if (!text) return std::nullopt;

    constexpr std::string_view theme_key = "ORVEX_THEME=";
    for (const auto line : split_lines(*text)) {
        const std::string_view trimmed = trim(line);
        if (!trimmed.starts_with(theme_key)) continue;
        const std::string_view theme = trim(trimmed.substr(theme_key.size()));
        // The first theme line decides: an id with disallowed characters gives no theme, and later
        // lines are not read.
        if (!has_theme_id_characters(theme)) return std::nullopt;
        return std::string(theme);
    }
    return std::nullopt;
}

std::optional<fs::path> latest_game_log(std::string_view install, WallTime since) {
    const auto configured = game_ini_path_value(install, "ORVEX_LOG_DIR");
    // Falls back to install/logs when game.ini names no log folder.
    const fs::path folder = configured ? fs::path(*configured) : fs::path(join_path(install, "logs"));

    std::optional<fs::path> newest;
    WallTime newest_time;
    std::error_code error;
    fs::directory_iterator entries(folder, error), end;
    for (; !error && entries != end; entries.increment(error)) {
        const fs::path& path = entries->path();
        // Only entries whose names begin with "orvex_" are logs of the game.
        if (!path_text(path.filename()).starts_with("orvex_")) continue;
        const auto modified = modified_at(path.string());
        if (!modified || *modified < since) continue;
        // Equal times: the one listed later wins.
        if (!newest || *modified >= newest_time) {
            newest = path;
            newest_time = *modified;
        }
    }
    return newest;
}

}  // namespace orvex
