#pragma once
// Removing an install: what the launcher put into the install folder, the
// shortcuts and the launcher's own state files, optionally followed by the
// launcher's own uninstaller. Nothing goes while a build or the game runs, or
// from a folder the launcher did not make; nothing is deleted through a link,
// and success is only reported once every item is really gone. The choices are
// recorded before the first removal, so an uninstall stopped half-way is
// finished by the next start.
#include "common/app.h"
#include "common/result.h"
#include "ready/game_settings.h"
#include "ready/records.h"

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

// The sizes of what an uninstall would remove, each item measured as it would be
// removed: a link as itself.
UninstallInfo uninstall_info(const std::string& install, const std::string& saves);

// Removes the item `below` (pieces joined by "/") under `root`: a folder with
// everything in it, anything else (a symbolic link included) as itself. Nothing
// is removed when a piece of `below` on the way is a link. Failures are not
// reported here.
void remove_item(const std::string& root, const std::string& below);
using Remover = std::function<void(const std::string& root, const std::string& below)>;

// Whether install/config.toml begins with the launcher's header.
bool launcher_made_folder(const std::string& install);

// The gates, looked at before anything is removed. The folder of a recorded
// uninstall counts as the launcher's once its config.toml is gone too, but never
// while a config.toml without the header is there.
Status uninstall_allowed(const App& app, const std::string& install,
                         const GameRunningTest& game_running);

// Runs the install folder's part of an uninstall where the command wants it (the
// blocking pool); an empty runner runs it in place.
using BlockingRunner = std::function<Status(const std::function<Status()>& work)>;

// The uninstall once its gates have passed: the choices recorded, the install
// folder's files, then the launcher's. A failure is answered, so the record goes
// with it; only an uninstall that never answered (the launcher killed) leaves it
// for the next start.
Status run_uninstall(App& app, const UninstallChoices& choices, const BlockingRunner& blocking = {},
                     const Remover& remove = remove_item);

// The install folder's items, the built game and config.toml last, then the
// shortcuts. With config.toml already gone the items are taken as removed: only
// the folder, when empty, and the shortcuts are left to go. Fails naming the
// first item that is still there after its removal; the items after it are left.
Status remove_install_files(const UninstallChoices& choices, const Remover& remove = remove_item);

// The launcher's state files, the uninstall's record and the data folder when
// empty, then, when asked and present, the launcher's uninstaller (the one
// beside the launcher unless another is given) started and the launcher ended.
Status remove_launcher_files(App& app, bool launcher, const Remover& remove = remove_item);
Status remove_launcher_files(App& app, bool launcher, const Remover& remove,
                             const std::optional<std::filesystem::path>& uninstaller);

// At a start: finishes a recorded uninstall, unless the game runs or a build
// works in that folder (it waits for a later start). The launcher's uninstaller
// is not started from here. A record that is not one, one left behind by a
// state saved since for another install, or one naming a folder whose config.toml
// lacks the launcher's header, is removed and nothing else.
void finish_recorded_uninstall(App& app, const GameRunningTest& game_running);
void finish_recorded_uninstall(App& app);

}  // namespace orvex
