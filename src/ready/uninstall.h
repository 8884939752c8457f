#pragma once
// Removing an install: what the launcher put into the install folder, the
// shortcuts and the launcher's own state files, optionally followed by the
// launcher's own uninstaller. Nothing goes while a build or the game runs, or
// from a folder the launcher did not make; nothing is deleted through a link,
// and success is only reported once every item is really gone.
#include "common/app.h"
#include "common/result.h"
#include "ready/game_settings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvex {

struct UninstallInfo {
    uint64_t game = 0;
    uint64_t saves = 0;
    uint64_t shots = 0;
    uint64_t mods = 0;
    bool launcher = false;
};

nlohmann::ordered_json to_json(const UninstallInfo& info);

UninstallInfo uninstall_info(const std::string& install, const std::string& saves);

struct UninstallChoices {
    std::string install;
    std::string saves;
    bool keepSaves = false;
    bool keepShots = false;
    bool keepMods = false;
    bool launcher = false;
};

// Removes one item: a folder with everything in it, anything else (a symbolic
// link included) as itself. Failures are not reported here.
void remove_path(const std::string& path);
using Remover = std::function<void(const std::string& path)>;

// Whether install/config.toml begins with the launcher's header.
bool launcher_made_folder(const std::string& install);

// The gates, looked at before anything is removed.
Status uninstall_allowed(const App& app, const std::string& install,
                         const GameRunningTest& game_running);

// The install folder's items, the built game and config.toml last, then the
// shortcuts. Fails naming the first item that is still there after its removal;
// the items after it are left, so the folder can still be uninstalled.
Status remove_install_files(const UninstallChoices& choices, const Remover& remove = remove_path);

// The launcher's state files and the data folder when empty, then, when asked
// and present, the launcher's uninstaller (the one beside the launcher unless
// another is given) started and the launcher ended.
Status remove_launcher_files(App& app, bool launcher, const Remover& remove = remove_path);
Status remove_launcher_files(App& app, bool launcher, const Remover& remove,
                             const std::optional<std::filesystem::path>& uninstaller);

}  // namespace orvex
