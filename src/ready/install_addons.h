#pragma once
// The add-on files of an install as the Ready screen lists them: each one
// recognised (with its index) or not (with the reason), including files the
// player chose that the build left out.
#include "check/build_target.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

struct DlcItem {
    std::optional<uint32_t> index;
    std::optional<std::string> id;
    std::string file;  // the name, not the path
    bool needsKeys = false;
    std::optional<std::string> reason;
};

nlohmann::ordered_json to_json(const DlcItem& item);

// Whether the Upgrade Pack (add-on 100), which needs the player's keys, has been
// unpacked into data/dlc-romfs/100.
bool upgrade_pack_unpacked(const std::string& install);

// The entries of `folder` in listing order, sub-folders included, without names
// starting with "." and without thumbs.db and desktop.ini (any case).
std::vector<std::string> list_folder_files(const std::string& folder);

// The add-ons of data/dlc, then the unrecognised files of the chosen add-on
// folder `chosen_dlc` that are not in data/dlc, sorted for the page.
std::vector<DlcItem> install_addons(const std::string& install, const std::optional<std::string>& chosen_dlc,
                                    std::string_view target_text = builtin_target_text());

}  // namespace orvex
