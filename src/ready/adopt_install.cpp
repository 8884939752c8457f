/*
 * Adopts an existing install folder as the launcher's current game. The chosen path is resolved to
 * an install root, and its game executable must exist and answer --version plausibly. The saved
 * state is then reset if the folder differs, refilled from the folder's config.toml, data folders,
 * game.ini, dll check and icons, and finally saved. Before saving, the standard subfolders and any
 * missing game.ini are created, so the saves choice written into that game.ini matches the state.
 */
#include "ready/adopt_install.h"

#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/file_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/toml_document.h"
#include "ready/built_game.h"
#include "ready/game_ini_saves.h"
#include "ready/install_root.h"
#include "ready/state_files.h"

namespace orvex {

namespace {

// Falls back to the path as typed when resolving fails; adopt_install_folder also retries with the
// raw path when the resolved one finds no root.
std::string canonical_or_given(const std::string& chosen) {
    const auto resolved = canonical_path(chosen);
    if (!resolved) return chosen;
    std::string text = resolved->string();
    // A verbatim prefix, as another system writes canonical paths, is dropped.
    if (text.starts_with("\\\\?\\")) text.erase(0, 4);
    return text;
}

// A game that answers with a version that names neither the game nor the
// project is some other program; no answer passes.
Status check_game_version(const std::string& executable) {
    // Lower-casing makes the check case-blind: "ORVEX 1.2" passes, while "SomeTool 3" fails.
    const std::string version = ascii_lower(game_version_text(executable));
    if (version.empty() || version.find("orvex") != std::string::npos || version.find("recomp") != std::string::npos)
        return {};
    return fail("'" + executable + "' is not Orvexia 4 Recomp.");
}

// A player's own choices stay with the folder they were made for.
void start_from(State& state, const std::string& install) {
    // The same folder keeps every choice; a new one clears the paths, the disabled mods and the
    // three flags, and marks originals as offered.
    if (state.install == install) return;
    state.install = install;
    state.paths.clear();
    state.disabledMods.clear();
    state.freeUp = state.desktop = state.startMenu = false;
    state.originalsOffered = true;
}

const std::string* toml_text(const toml::table* table, std::string_view key) {
    if (!table) return nullptr;
    const auto* value = table->get_as<std::string>(key);
    return value ? &value->get() : nullptr;
}

// The dump paths the build was given, from its config.toml.
void read_install_config(State& state, const std::string& install) {
    const auto text = read_file_text(join_path(install, "config.toml"));
    if (!text) return;
    const auto document = parse_toml_document(*text);
    if (!document) return;
    const toml::table* input = document->get_as<toml::table>("input");
    if (input) {
        static constexpr std::pair<std::string_view, const char*> keys[] = {
            {"base_nsp", "base"}, {"update_nsp", "update"}, {"dlc_dir", "dlc"},
            {"exefs_dir", "exefs"}, {"romfs_dir", "romfs"}};
        for (const auto& [toml_key, path_key] : keys)
            if (const auto* value = toml_text(input, toml_key)) state.paths[path_key] = *value;
        // A base_nsp entry sets file mode; without one the mode stays as it was, and
        // adopt_install_folder then turns an empty mode into folders.
        if (toml_text(input, "base_nsp")) state.mode = "files";
    }
    const auto* keys = toml_text(document->get_as<toml::table>("tools"), "keys_dir");
    if (!keys) keys = toml_text(input, "keys_dir");
    if (keys) state.paths["keys"] = *keys;
}

void fill_data_folders(State& state, const std::string& install) {
    for (const char* key : {"exefs", "romfs", "dlc"}) {
        const std::string folder = join_path(install, std::string("data/") + key);
        // A path taken from config.toml wins over a folder found inside the install.
        if (!state.paths.contains(key) && is_folder(folder)) state.paths[key] = folder;
    }
}

// The saves are where the folder's own game.ini sends its game: the saved place
// may be another install's. Only a game.ini that names none keeps it (and so
// does the game.ini written below where there is none).
void choose_saves(State& state, const std::string& install) {
    if (auto place = save_place_game_ini_points_to(install)) state.saves = std::move(*place);
    else if (state.saves.empty()) state.saves = "install";
}

bool dlss_installed(const std::string& install) {
    for (const char* place : {"work/build/nvngx_dlss.dll", "game/nvngx_dlss.dll", "nvngx_dlss.dll"})
        if (is_file(join_path(install, place))) return true;
    return false;
}

void prepare_folders(const std::string& install, const std::string& executable, const std::string& saves) {
    for (const char* folder : {"mods/contents", "screenshots", "logs", "data/dlc"})
        (void)create_folders(join_path(install, folder));
    const auto game_folder = parent_path(executable);
    if (!game_folder) return;
    const std::string ini = join_path(*game_folder, "game.ini");
    // An existing game.ini is never overwritten; failures to write it, like the folder-creation
    // failures above, are ignored.
    if (!is_file(ini)) (void)write_file_atomically(ini, game_ini_template(saves));
}

}  // namespace

std::string game_ini_template(std::string_view saves) {
    // Any saves value other than "appdata", such as "install", keeps both paths relative.
    std::string save = "../../save", settings = "../../settings.ini";
    if (saves == "appdata") {
        save = join_path(data_dir(), "save");
        settings = join_path(data_dir(), "settings.ini");
    }
    return "# Written by the ORVEX Recomp launcher: how orvex.exe runs on its own (decision 0050).\n"
           "ORVEX_EXEFS=../exefs\n"
           "ORVEX_ROMFS=../../data/romfs\n"
           "ORVEX_SAVE=" + save + "\n"
           "ORVEX_SETTINGS_FILE=" + settings + "\n"
           "ORVEX_MOUSE=1\n"
           "ORVEX_AUDIO=1\n"
           "ORVEX_RUMBLE=1\n"
           "ORVEX_RECORD=0\n";
}

Result<State> adopt_install_folder(const std::string& chosen) {
    auto root = find_install_root(canonical_or_given(chosen));
    // Retried with the path as given, in case the resolved form finds no root.
    if (!root) root = find_install_root(chosen);
    if (!root) return fail("No Orvexia 4 game found in '" + chosen + "'.");
    const std::string install = path_text(*root);
    const std::string executable = game_executable_path(install);
    if (!is_file(executable)) return fail("No orvex found in '" + install + "'.");
    if (auto version = check_game_version(executable); !version) return fail(version.error());

    State state = read_state_file().value_or(State::all_empty());
    start_from(state, install);
    read_install_config(state, install);
    if (state.mode.empty()) state.mode = "folders";
    fill_data_folders(state, install);
    choose_saves(state, install);
    state.fsr = true;
    state.dlss = dlss_installed(install);
    // The icon under work/icon is preferred over the one under icon; when neither exists the icon
    // stays empty.
    state.icon = pick_icon(join_path(install, "work/icon"));
    if (!state.icon) state.icon = pick_icon(join_path(install, "icon"));
    // Runs after choose_saves, so a newly written game.ini uses the saves choice just made.
    prepare_folders(install, executable, state.saves);
    // A failed save fails the adoption, though the folders and game.ini made above remain.
    if (auto saved = save_state(state); !saved) return fail(saved.error());
    return state;
}

Result<State> locate_install(App& app, const std::optional<std::string>& path) {
    // Surrounding white space is trimmed, so a path made only of blanks counts as none and opens
    // the folder dialog.
    const std::string given = path ? std::string(trim(*path)) : std::string();
    if (!given.empty()) return adopt_install_folder(given);
    const auto chosen = app.choose_folder("Locate installed game");
    if (!chosen) return fail("No folder chosen.");
    return adopt_install_folder(*chosen);
}

}  // namespace orvex
