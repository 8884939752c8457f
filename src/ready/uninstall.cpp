#include "ready/uninstall.h"

#include "buildrun/build_lock.h"
#include "buildrun/running.h"
#include "common/file_text.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "ready/install_space.h"
#include "ready/path_removal.h"
#include "ready/shortcuts.h"
#include "ready/save_move_record.h"
#include "ready/state_files.h"
#include "ready/work_lock.h"
#include "system/child_process.h"
#include "system/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace orvex {

namespace {

constexpr std::string_view launcher_header = "# Written by the ORVEX Recomp launcher";

// One thing to remove: `below` under `root`, reached without following a link
// among the pieces of `below`.
struct Item {
    std::string root;
    std::string below;
    std::string path() const { return join_path(root, below); }
};

// A path of the launcher's own choosing (the state files, the saves' place) as
// its last piece under the folder that holds it.
Item item_at(const std::string& path) { return {parent_path(path).value_or(""), file_name(path).value_or("")}; }

// The entries of the folder `below` under `install`, each as an item, but
// `kept`; none when that folder is not the install folder's own (a link on the
// way is removed as itself, never entered).
std::vector<Item> entries_but(const std::string& install, const std::string& below, std::string_view kept) {
    std::vector<Item> items;
    const auto folder = open_folder_below(install, below);
    if (!folder) return items;
    const auto names = folder_entries_at(folder->get());
    if (!names) return items;
    for (const auto& name : *names)
        if (name != kept) items.push_back({install, below + "/" + name});
    return items;
}

// The items in their order of removal for the choices. What makes the folder
// recognisable goes last: the built game in work/build (the page's first
// question and locating the folder look for it), then config.toml (uninstall
// looks for its header). An uninstall stopped on the way, and left for later
// because the game runs, still leaves a folder that opens on the Ready screen.
std::vector<Item> install_items(const UninstallChoices& choices) {
    const std::string& install = choices.install;
    std::vector<Item> items{{install, "data"}};
    for (auto& item : entries_but(install, "work", "build")) items.push_back(std::move(item));
    for (auto& item : entries_but(install, "work/build", "orvex")) items.push_back(std::move(item));
    for (const char* name : {"builder", "logs"}) items.push_back({install, name});
    if (!choices.keepShots) items.push_back({install, "screenshots"});
    if (!choices.keepMods) items.push_back({install, "mods"});
    if (!choices.keepSaves) {
        const auto where = save_locations(install, choices.saves);
        items.push_back(item_at(where.save_dir));
        items.push_back(item_at(where.settings_file));
    }
    items.push_back({install, "work"});
    items.push_back({install, "config.toml"});
    return items;
}

bool still_there(const Item& item) {
    struct stat info {};
    return ::lstat(item.path().c_str(), &info) == 0;
}

// config.toml goes last of the install folder's items: once it is gone, so are
// they all.
bool install_items_gone(const std::string& install) { return !still_there({install, "config.toml"}); }

Status remove_each(const std::vector<Item>& items, const Remover& remove) {
    for (const auto& item : items) {
        remove(item.root, item.below);
        if (still_there(item)) return fail("Couldn't remove " + item.path() + ".");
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
    for (const char* name : {"data", "work", "builder", "logs", "config.toml"})
        info.game += entry_size(join_path(install, name));
    const auto where = save_locations(install, saves);
    info.saves = entry_size(where.save_dir) + entry_size(where.settings_file);
    info.shots = entry_size(join_path(install, "screenshots"));
    info.mods = entry_size(join_path(install, "mods"));
    info.launcher = launcher_uninstaller().has_value();
    return info;
}

void remove_item(const std::string& root, const std::string& below) { (void)remove_below(root, below); }

bool launcher_made_folder(const std::string& install) {
    const auto text = read_file_text(join_path(install, "config.toml"));
    return text && text->starts_with(launcher_header);
}

Status uninstall_allowed(const App& app, const std::string& install, const GameRunningTest& game_running) {
    // A build of this launcher, or processes of one whose launcher has gone.
    if (app.running()->running.load() || build_lock_held(install))
        return fail("A build is running. Uninstall when it has finished.");
    if (game_running()) return fail(std::string(close_game_first));
    // The record of this folder's uninstall stands in for the header only once
    // config.toml is gone: a config.toml of someone else's is never the launcher's.
    const auto recorded = read_uninstall_record();
    const bool finishing = recorded && *recorded && (*recorded)->install == install && install_items_gone(install);
    if (!finishing && !launcher_made_folder(install))
        return fail(install + " doesn't look like a game folder this launcher made.");
    return {};
}

Status run_uninstall(App& app, const UninstallChoices& choices, const BlockingRunner& blocking, const Remover& remove) {
    // Held until the record is gone: another launcher must not take this
    // uninstall for one that was stopped and finish it beside this one.
    const auto lock = take_work_lock();
    if (!lock) return fail(lock.error());
    if (auto recorded = save_uninstall_record(choices); !recorded) {
        const std::string path = uninstall_record_path();
        return fail("Couldn't write " + path + " (" + recorded.error() + "), so nothing was removed.");
    }
    const auto install_part = [&] { return remove_install_files(choices, remove); };
    Status done = blocking ? blocking(install_part) : install_part();
    if (done) done = remove_launcher_files(app, choices.launcher, remove);
    if (!done) remove_uninstall_record();
    return done;
}

Status remove_install_files(const UninstallChoices& choices, const Remover& remove) {
    if (!install_items_gone(choices.install))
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
    // The record last but for its lock: until it is gone, the next start finishes
    // the uninstall.
    const std::vector<Item> files{item_at(state_file_path()), item_at(play_file_path()),
                                  item_at(releases_cache_path()), item_at(uninstall_record_path()),
                                  item_at(work_lock_path())};
    if (auto removed = remove_each(files, remove); !removed) return removed;
    ::rmdir(data_dir().c_str());
    if (!launcher || !uninstaller) return {};
    auto child = system_command(*uninstaller).arg("/S").outlives_launcher().spawn();
    if (!child) return fail(child.error());
    app.exit(0);
    return {};
}

void finish_recorded_uninstall(App& app, const GameRunningTest& game_running) {
    const auto recorded = read_uninstall_record();
    if (!recorded) {
        // Nothing tells what was chosen, so nothing of the install is touched.
        remove_uninstall_record();
        return;
    }
    if (!*recorded) {
        // An uninstall killed right after removing its record leaves the emptied
        // data folder, its lock perhaps still in it; rmdir takes it only when empty.
        // Not while a state is saved: then the folder may be one that a move of
        // the saves in another launcher has just made.
        struct stat info {};
        if (::lstat(state_file_path().c_str(), &info) == 0 || read_save_move()) return;
        remove_stray_work_lock();
        ::rmdir(data_dir().c_str());
        return;
    }
    // Settled only under the lock, and as the record stands once it is held.
    const auto lock = take_work_lock();
    if (!lock) return;
    const auto held_record = read_uninstall_record();
    if (!held_record || !*held_record) return;
    const UninstallChoices& choices = **held_record;
    // A state saved since for another install: the player has moved on, and the
    // launcher's files and shortcuts are that install's now.
    if (const auto state = read_state_file(); state && state->install != choices.install) {
        remove_uninstall_record();
        return;
    }
    // A config.toml the launcher did not write: the folder is not the launcher's
    // (the record is a stale one, restored or edited), so none of it is touched.
    if (!install_items_gone(choices.install) && !launcher_made_folder(choices.install)) {
        remove_uninstall_record();
        return;
    }
    if (!uninstall_allowed(app, choices.install, game_running)) return;
    if (!remove_install_files(choices) || !remove_launcher_files(app, false)) remove_uninstall_record();
}

void finish_recorded_uninstall(App& app) { finish_recorded_uninstall(app, game_process_running); }

}  // namespace orvex

