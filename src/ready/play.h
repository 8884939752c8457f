#pragma once
// Starting the built game: the add-ons unpacked first, the game's environment,
// the play record's start stamp and the launcher window while the game runs. A
// watcher thread takes over until the game ends.
#include "common/app.h"
#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

// The page's arguments. An absent flag counts as on; only false turns it off.
struct PlayArgs {
    std::string install;
    std::optional<bool> mods;
    std::optional<std::string> onPlay;
    std::optional<std::string> theme;
    std::optional<bool> showLog;  // accepted, never used
    std::optional<std::vector<std::string>> disabledMods;
    std::optional<bool> controlsHint;
    std::optional<bool> cheats;
    std::optional<std::string> updateNotice;
};

// The variables put on top of the launcher's environment for the game, in order.
// `saved_disabled` is the saved state's list, used when the page sends none.
std::vector<std::pair<std::string, std::string>> game_environment(
    const PlayArgs& args, const std::optional<std::filesystem::path>& themes_folder,
    const std::vector<std::string>& saved_disabled);

// The refusal of a start while the game of the same install folder runs.
inline constexpr std::string_view game_already_running = "The game is already running.";

// The refusal of a start while a build works in the install folder.
inline constexpr std::string_view build_running_refusal = "A build is running. Play when it has finished.";

// Starts the game; null, a refusal above, or "couldn't start the game ({})".
Status play(App& app, const PlayArgs& args);

}  // namespace orvex
