#pragma once
// The page's first question, load_state: the saved state of a built install.
// On the way it settles a save move that was stopped part-way, and puts a kept
// previous build back when a rebuild left no game.
#include "common/app.h"
#include "ready/game_settings.h"
#include "ready/records.h"

#include <optional>
#include <string_view>

namespace orvex {

std::optional<State> load_state(App& app);
std::optional<State> load_state(App& app, const GameRunningTest& game_running);

// Moves <install>/work/previous back into work/ (shaders/glsl, then build/ with
// the game executable last) and drops it once the game executable is there
// again; every failure is silent.
void restore_previous_build(std::string_view install);

}  // namespace orvex
