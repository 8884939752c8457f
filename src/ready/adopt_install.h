#pragma once
// Adopting an install folder built earlier (or moved): the launcher's saved
// state is rebuilt from what the folder holds, so the Ready screen can show it.
#include "common/app.h"
#include "common/result.h"
#include "ready/records.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Uses `path` when it holds more than white space (trimmed); otherwise asks the
// player for a folder. The adopted state, saved, or the sentence saying why not.
Result<State> locate_install(App& app, const std::optional<std::string>& path);

// Finds the install root in or around `chosen`, checks its built game and saves
// the state rebuilt for it.
Result<State> adopt_install_folder(const std::string& chosen);

// The nine lines of the game.ini the launcher writes beside a built game that
// has none, for the saves place `saves` ("appdata" keeps them in the data folder).
std::string game_ini_template(std::string_view saves);

}  // namespace orvex
