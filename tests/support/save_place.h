#pragma once
// Where an install's game reads its saves, as a test checks it.
#include "ready/built_game.h"
#include "ready/game_settings.h"

#include <filesystem>
#include <string>

namespace orvex::testing {

// The place ("install" or "appdata") whose save folder the install's game.ini
// names, as the launcher's own look-up reads it; empty when it names neither.
inline std::string place_game_ini_names(const std::string& install) {
    const auto save = game_ini_path_value(install, "ORVEX_SAVE");
    for (const std::string place : {"install", "appdata"})
        if (save && std::filesystem::path(*save).lexically_normal() ==
                        std::filesystem::path(save_locations(install, place).save_dir).lexically_normal())
            return place;
    return "";
}

}  // namespace orvex::testing
