#include "ready/uninstall.h"

#include "buildrun/build_lock.h"
#include "buildrun/running.h"
#include "common/file_text.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "common/remove_tree.h"
#include "ready/install_space.h"
#include "ready/shortcuts.h"
#include "ready/state_files.h"
#include "system/child_process.h"
#include "system/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace orvex {

namespace {

constexpr std::string_view launcher_header = "# Written by the ORVEX Recomp launcher";

std::vector<std::string> game_items(const std::string& install) {
    std::vector<std::string> items;
    for (const char* name : {"data", "work", "builder", "logs", "config.toml"}) items.push_back(join_path(install, name));
    return items;
}

// The entries of `folder`, each joined to it, but `kept`; none when `folder` is
// not a real folder (a link is removed as itself, never entered).
std::vector<std::string> entries_but(const std::string& folder, std::string_view kept) {
    std::vector<std::string> paths;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return paths;
    const auto names = folder_entries(folder);
    if (!names) return paths;
    for (const auto& name : *names)
        if (name != kept) paths.push_back(join_path(folder, name));
    return paths;
}

// The items in their order of removal for the choices. What makes the folder
// recognisable goes last: the built game in work/build (the page's first
// question and locating the folder look for it), then config.toml (uninstall
// looks for its header). An uninstall stopped anywhere on the way leaves a
// folder that still opens on the Ready screen and is still accepted, so
// uninstalling again finishes it.
std::vector<std::string> install_items(const UninstallChoices& choices) {
    const std::string work = join_path(choices.install, "work");
    std::vector<std::string> items{join_path(choices.install, "data")};
    for (auto& item : entries_but(work, "build")) items.push_back(std::move(item));
    for (auto& item : entries_but(join_path(work, "build"), "orvex")) items.push_back(std::move(item));
    for (const char* name : {"builder", "logs"}) items.push_back(join_path(choices.install, name));
    if (!choices.keepShots) items.push_back(join_path(choices.install, "screenshots"));
    if (!choices.keepMods) items.push_back(join_path(choices.install, "mods"));
    if (!choices.keepSaves) {
        const auto where = save_locations(choices.install, choices.saves);
        items.push_back(where.save_dir);
        items.push_back(where.settings_file);
    }
    items.push_back(work);
    items.push_back(join_path(choices.install, "config.toml"));
    return items;
}

bool still_there(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Status remove_each(const std::vector<std::string>& items, const Remover& remove) {
    for (const auto& item : items) {
        remove(item);
        if (still_there(item)) return fail("Couldn't remove " + item + ".");
    }
    return {};
}

}  // namespace

nlohmann::ordered_json to_json(const UninstallInfo& info) {
    return {{"game", info.game}, {"saves", info.saves}, {"shots", info.shots}, {"mods", info.mods},
            {"launcher", info.launcher}};
}

UninstallInfo uninstall_info(const std::string& install, const std::string& saves) {
    UninstallInfo info;
    for (const auto& item : game_items(install)) info.game += path_size(item);
    const auto where = save_locations(install, saves);
    info.saves = path_size(where.save_dir) + path_size(where.settings_file);
    info.shots = path_size(join_path(install, "screenshots"));
    info.mods = path_size(join_path(install, "mods"));
    info.launcher = launcher_uninstaller().has_value();
    return info;
}

void remove_path(const std::string& path) { remove_tree(path); }

bool launcher_made_folder(const std::string& install) {
    const auto text = read_file_text(join_path(install, "config.toml"));
    return text && text->starts_with(launcher_header);
}

Status uninstall_allowed(const App& app, const std::string& install, const GameRunningTest& game_running) {
    // A build of this launcher, or processes of one whose launcher has gone.
    if (app.running()->running.load() || build_lock_held(install))
        return fail("A build is running. Uninstall when it has finished.");
    if (game_running()) return fail(std::string(close_game_first));
    if (!launcher_made_folder(install)) return fail(install + " doesn't look like a game folder this launcher made.");
    return {};
}

Status remove_install_files(const UninstallChoices& choices, const Remover& remove) {
    if (auto removed = remove_each(install_items(choices), remove); !removed) return removed;
    ::rmdir(choices.install.c_str());
    State none = State::all_empty();
    none.install = choices.install;
    return make_shortcuts(none);
}

Status remove_launcher_files(App& app, bool launcher, const Remover& remove) {
    return remove_launcher_files(app, launcher, remove, launcher_uninstaller());
}

Status remove_launcher_files(App& app, bool launcher, const Remover& remove,
                             const std::optional<std::filesystem::path>& uninstaller) {
    if (auto removed = remove_each({state_file_path(), play_file_path(), releases_cache_path()}, remove); !removed)
        return removed;
    ::rmdir(data_dir().c_str());
    if (!launcher || !uninstaller) return {};
    auto child = system_command(*uninstaller).arg("/S").outlives_launcher().spawn();
    if (!child) return fail(child.error());
    app.exit(0);
    return {};
}

}  // namespace orvex

