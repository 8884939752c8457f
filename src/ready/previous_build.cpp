#include "ready/previous_build.h"

#include "buildrun/build_lock.h"
#include "buildrun/running.h"
#include "common/file_tests.h"
#include "common/path_text.h"
#include "ready/built_game.h"
#include "ready/game_ini_saves.h"
#include "ready/path_removal.h"
#include "ready/save_move_settle.h"
#include "ready/state_files.h"
#include "ready/uninstall.h"
#include "system/system_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace orvex {
namespace fs = std::filesystem;

namespace {

// Paths relative to work/previous, in the order they go back: shaders/glsl, the
// other entries of build/, and build/orvex last. Until that last move the game is
// missing and the kept one still there, so a start after a recovery cut short
// anywhere goes on with it.
std::vector<fs::path> items_to_move_back(const fs::path& previous) {
    std::vector<fs::path> items;
    const fs::path glsl = fs::path("shaders") / "glsl";
    if (std::error_code ignored; fs::exists(fs::status(previous / glsl, ignored))) items.push_back(glsl);
    std::error_code error;
    fs::directory_iterator entries(previous / "build", error), end;
    for (; !error && entries != end; entries.increment(error))
        if (entries->path().filename() != "orvex") items.push_back(fs::path("build") / entries->path().filename());
    items.push_back(fs::path("build") / "orvex");
    return items;
}

// A recovery cut short once the game was back leaves work/previous with its
// emptied build/ and shaders/. Only empty folders go (rmdir takes nothing else),
// so a kept previous build stays whole.
void drop_emptied_previous_build(const std::string& install) {
    const auto previous = open_folder_below(install, "work/previous");
    if (!previous) return;
    for (const char* folder : {"build", "shaders"})
        if (::unlinkat(previous->get(), folder, AT_REMOVEDIR) != 0 && errno != ENOENT) return;
    if (const auto work = open_folder_below(install, "work")) ::unlinkat(work->get(), "previous", AT_REMOVEDIR);
}

}  // namespace

void restore_previous_build(std::string_view install) {
    const fs::path work = join_path(install, "work");
    const fs::path previous = work / "previous";
    if (!is_file((previous / "build" / "orvex").native())) return;
    const auto items = items_to_move_back(previous);

    // Nothing moves or is removed through a link on the way: a link at work/ or
    // below could point outside the install folder.
    const std::string root(install);
    for (const auto& item : items) {
        const std::string parent = (fs::path("work") / item).parent_path().string();
        const std::string source = (fs::path("work/previous") / item).parent_path().string();
        if (!open_folder_below(root, parent, true) || !open_folder_below(root, source)) return;
    }

    for (const auto& item : items) {
        const fs::path target = work / item;
        std::error_code ignored;
        fs::remove_all(target, ignored);
        fs::create_directories(target.parent_path(), ignored);
        fs::rename(previous / item, target, ignored);
    }

    // Only a recovery that brought the game back may drop what is left.
    if (is_file(game_executable_path(install))) {
        std::error_code ignored;
        fs::remove_all(previous, ignored);
    }
}

namespace {

// A save move that could not be settled yet: the player's saves are where the
// game's game.ini says, whatever the saved state says, so Settings shows that.
void show_where_the_game_reads(State& state) {
    if (auto place = save_place_the_game_reads(state.install)) state.saves = std::move(*place);
}

}  // namespace

std::optional<State> load_state(App& app, const GameRunningTest& game_running) {
    const auto settled = settle_save_move(app, game_running);  // before the state says where the saves are
    finish_recorded_uninstall(app, game_running);
    if (const auto state = read_state_file()) {
        // A running build owns the work folder: this launcher's, or the processes
        // of one whose launcher has gone, which still hold its lock.
        if (!app.running()->running.load() && !build_lock_held(state->install)) {
            if (!is_file(game_executable_path(state->install))) restore_previous_build(state->install);
            else drop_emptied_previous_build(state->install);
        }
    }
    auto state = load_built_state();
    if (state && !settled) show_where_the_game_reads(*state);
    return state;
}

std::optional<State> load_state(App& app) { return load_state(app, game_process_running); }

}  // namespace orvex
