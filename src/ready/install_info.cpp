/*
 * Gathers an InstallInfo for one install folder and turns it into the JSON the page reads.
 * gather_install_info first runs extract_dlc_only with a callback that identifies add-on files by
 * the target text. It then reads the executable's version, the add-on list, screenshots, icon,
 * sizes, the play record and the mods. The saved build state supplies the chosen add-on folder
 * only when it names this install. The version is read early because add_mods needs it to decide
 * whether the game itself is asked about clashes.
 */
#include "ready/install_info.h"

#include "buildrun/dlc_extract.h"
#include "check/addon_identify.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/built_game.h"
#include "ready/install_space.h"
#include "ready/originals.h"
#include "ready/screenshots.h"
#include "ready/state_files.h"

#include <algorithm>
#include <filesystem>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// The limit passed to newest_screenshots. The total is reported separately through shotCount.
constexpr size_t shots_shown = 48;

// The dlc folder the player chose, when the saved state is this install's.
std::optional<std::string> chosen_dlc_folder(const std::optional<State>& built, const std::string& install) {
    // A saved state from another install is ignored, so that install's chosen dlc folder is never
    // compared against this one's data/dlc.
    if (!built || !same_path(built->install, install)) return std::nullopt;
    return state_path(*built, "dlc");
}

uint64_t reclaimable_bytes(const std::string& install) {
    uint64_t total = 0;
    // Sums path_size over each reclaimable folder. A missing folder adds 0.
    for (const auto& path : reclaimable_paths(install)) total += path_size(path);
    return total;
}

void add_mods(InstallInfo& info, const std::string& install, const std::string& executable) {
    const auto mods = list_mods(join_path(install, "mods"));
    for (const auto& mod : mods) info.mods.push_back(mod.name);
    auto asked = mod_clash_scan(executable, info.version);
    // The game's own scan is used when it answers. Otherwise the launcher compares the mods' files
    // itself. mod_clash_scan reads info.version, so this must run after the version is set.
    info.modOverlaps = asked ? std::move(*asked) : mod_file_overlaps(mods);
}

}  // namespace

nlohmann::ordered_json to_json(const InstallInfo& info) {
    using json = nlohmann::ordered_json;
    json dlc_list = json::array(), overlaps = json::array();
    for (const auto& item : info.dlcList) dlc_list.push_back(to_json(item));
    for (const auto& overlap : info.modOverlaps) overlaps.push_back(to_json(overlap));
    return {{"version", info.version},
            {"dlc", info.dlc},
            {"dlcList", std::move(dlc_list)},
            {"mods", info.mods},
            {"disabledMods", info.disabledMods},
            {"modOverlaps", std::move(overlaps)},
            {"icon", info.icon ? json(*info.icon) : json(nullptr)},
            {"shots", info.shots},
            {"shotCount", info.shotCount},
            {"reclaimable", info.reclaimable},
            {"used", info.used},
            {"lastPlayed", info.lastPlayed ? json(*info.lastPlayed) : json(nullptr)},
            {"playSecs", info.playSecs}};
}

InstallInfo gather_install_info(const App& app, const std::string& install, std::string_view target_text) {
    const std::string text(target_text);
    // The callback captures an owned string copy, so it does not depend on the lifetime of the
    // caller's view.
    extract_dlc_only(app, install, [text](const std::string& path) { return dlc_index_of_file(path, text); });
    InstallInfo info;
    const std::string executable = game_executable_path(install);
    info.version = game_version_text(executable);
    const auto built = load_built_state();
    info.dlcList = install_addons(install, chosen_dlc_folder(built, install), target_text);
    // Counts only recognised items; unrecognised and left-out files carry no index.
    info.dlc = std::count_if(info.dlcList.begin(), info.dlcList.end(), [](const DlcItem& item) { return item.index; });
    info.shots = newest_screenshots(join_path(install, "screenshots"), shots_shown, info.shotCount);
    info.icon = pick_icon(join_path(install, "work/icon"));
    info.reclaimable = reclaimable_bytes(install);
    info.used = path_size(install);
    const Played played = load_played(install);
    info.lastPlayed = played.lastPlayed;
    info.playSecs = played.seconds;
    if (built) info.disabledMods = built->disabledMods;
    add_mods(info, install, executable);
    return info;
}

}  // namespace orvex
