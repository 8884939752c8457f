#pragma once
// The main window's own rules: never left maximised, never beyond 1600 x 1000
// logical pixels, and hidden at start when the player opens straight into a
// built game.
#include "ready/records.h"
#include "shell/window_ops.h"

#include <optional>

namespace orvex {

// The window-event hook.
void cap_window_size(WindowOps& window, const WindowEvent& event);

// Whether a saved state asks to open straight into a game that is built.
bool straight_to_game_ready(const std::optional<State>& saved);
// The same for the state file on disk.
bool straight_to_game_ready();

// The setup step: shows the window "main" unless the game is to start at once.
void show_main_window(WindowLookup& windows, bool straight_to_game);

}  // namespace orvex
