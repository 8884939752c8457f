#include "ready/game_settings.h"

#include "common/atomic_file.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/file_text.h"
#include "ready/state_files.h"
#include "system/system_services.h"

#include <algorithm>

namespace orvex {
namespace {

// A settings file that is missing or cannot be read counts as empty. Its name is
// fixed: a link there is not followed, a FIFO not waited on.
std::string read_settings(const SaveLocations& where) {
    auto bytes = read_file_if_there(where.settings_file);
    if (!bytes || !*bytes || !is_valid_utf8(**bytes)) return {};
    return std::move(**bytes);
}

// The rewrite works on the file's bytes, not its text: a line that is not UTF-8
// belongs to the game and is kept as it is, like every other line. A file that is
// there but can't be read whole is left alone: a rewrite would hold only the new
// line and lose the game's settings.
Status write_setting(const std::string& install, const std::string& saves, std::string_view key,
                     std::string_view value) {
    const SaveLocations where = save_locations(install, saves);
    const auto bytes = read_for_rewrite(where.settings_file);
    if (!bytes) return fail(bytes.error());
    const std::string text = with_setting(*bytes, key, value);
    if (auto folder = parent_path(where.settings_file)) {
        if (auto made = create_folders(*folder); !made) return made;
    }
    return write_file_atomically(where.settings_file, text);
}

bool has_line(std::string_view settings_text, std::string_view wanted) {
    const auto lines = split_lines(settings_text);
    return std::any_of(lines.begin(), lines.end(), [&](std::string_view line) { return trim(line) == wanted; });
}

}  // namespace

SaveLocations save_locations(std::string_view install, std::string_view saves) {
    const std::string base = saves == "appdata" ? data_dir() : std::string(install);
    return {join_path(base, "save"), join_path(base, "settings.ini")};
}

std::vector<std::string> cheats_on(std::string_view settings_text) {
    std::vector<std::string> on;
    for (const auto key : cheat_keys) {
        const std::string line = std::string(key) + "=1";
        if (has_line(settings_text, line)) on.push_back(std::string(key));
    }
    return on;
}

bool full_screen_in(std::string_view settings_text) {
    return has_line(settings_text, std::string(window_key) + "=fullscreen");
}

std::string with_setting(std::string_view settings_text, std::string_view key, std::string_view value) {
    const std::string prefix = std::string(key) + "=";
    std::string out;
    // Trimmed, as the reading is: an indented line of the key is the key's line
    // too, and leaving it would keep the old value in force.
    for (const auto line : split_lines(settings_text)) {
        if (trim(line).starts_with(prefix)) continue;
        out.append(line);
        out += '\n';
    }
    out += prefix;
    out.append(value);
    out += '\n';
    return out;
}

GameCheats game_cheats(const std::string& install, const std::string& saves, const GameRunningTest& running) {
    GameCheats reply;
    reply.on = cheats_on(read_settings(save_locations(install, saves)));
    reply.running = running();
    return reply;
}

GameCheats game_cheats(const std::string& install, const std::string& saves) {
    return game_cheats(install, saves, game_process_running);
}

Status set_game_cheat(const std::string& install, const std::string& saves, const std::string& key, bool on,
                      const GameRunningTest& running) {
    if (std::find(cheat_keys.begin(), cheat_keys.end(), key) == cheat_keys.end())
        return fail(key + " is not a cheat");
    if (running()) return fail(std::string(close_game_first));
    return write_setting(install, saves, key, on ? "1" : "0");
}

Status set_game_cheat(const std::string& install, const std::string& saves, const std::string& key, bool on) {
    return set_game_cheat(install, saves, key, on, game_process_running);
}

bool game_full_screen(const std::string& install, const std::string& saves) {
    return full_screen_in(read_settings(save_locations(install, saves)));
}

Status set_game_full_screen(const std::string& install, const std::string& saves, bool full,
                            const GameRunningTest& running) {
    if (running()) return fail(std::string(close_game_first));
    return write_setting(install, saves, window_key, full ? "fullscreen" : "windowed");
}

Status set_game_full_screen(const std::string& install, const std::string& saves, bool full) {
    return set_game_full_screen(install, saves, full, game_process_running);
}

}  // namespace orvex
