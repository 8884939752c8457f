#pragma once
// Everything the Ready screen and its side screens show about an install folder,
// gathered in one go: the game's version, add-ons, mods and their clashes, icon,
// newest screenshots, space used and reclaimable, and the play record.
#include "check/build_target.h"
#include "common/app.h"
#include "ready/install_addons.h"
#include "ready/mod_clashes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

struct InstallInfo {
    std::string version;
    uint64_t dlc = 0;
    std::vector<DlcItem> dlcList;
    std::vector<std::string> mods;
    std::vector<std::string> disabledMods;
    std::vector<ModOverlap> modOverlaps;
    std::optional<std::string> icon;
    std::vector<std::string> shots;
    uint64_t shotCount = 0;
    uint64_t reclaimable = 0;
    uint64_t used = 0;
    std::optional<uint64_t> lastPlayed;
    uint64_t playSecs = 0;
};

nlohmann::ordered_json to_json(const InstallInfo& info);

// Lets the add-on extraction catch up, then gathers. Nothing fails: what cannot
// be read comes back empty, absent or zero.
InstallInfo gather_install_info(const App& app, const std::string& install,
                                std::string_view target_text = builtin_target_text());

}  // namespace orvex
