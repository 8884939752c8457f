#pragma once
// The game's end: the watcher thread that adds the play time, brings the window
// back and tells the page (game-theme, played, game-crashed), and the look-ups it
// shares with the bug reports (the newest game log, the clock).
#include "common/app.h"
#include "system/child_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

using WallTime = std::chrono::system_clock::time_point;

// What the watcher needs; `action` is the on-play action ("hide" when absent).
struct WatchData {
    Child game;
    std::string install;
    std::string action;
    uint64_t start = 0;
    WallTime start_instant;
};

// The watcher thread's body: waits for the game, adds the play time, brings the
// window back after "hide", and sends the end-of-game events.
void watch_game(App& app, WatchData data);

// Whole seconds since the Unix epoch; 0 for a clock set before it.
uint64_t unix_now();

// The theme the player picked inside the game, when its settings file was
// written since `since` and names a plausible id.
std::optional<std::string> game_theme_since(std::string_view install, WallTime since);

// The newest "orvex_" log of the game's log folder modified at or after `since`.
std::optional<std::filesystem::path> latest_game_log(std::string_view install, WallTime since);

}  // namespace orvex
