// A move of the saves against the floor of a copy that survives a power loss, in
// one run: `cp -a` of the same save folder followed by `sync -f` on its drive.
// Two save folders: 2,000 small saves in 20 folders, and one save of 64 MB. Both
// lie in the temporary folder's drive; each run starts from a drive with nothing
// left to write out, and the best of three runs counts. Prints the ratio move
// time / floor time (goal: at most 1.5) with the load average of the run.
#include "bench_run.h"
#include "ready/save_moves.h"
#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/child_process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace orvex;
using bench::Failure;
namespace fs = std::filesystem;

double seconds_of(const std::function<void()>& run) {
    bench::throw_if_stopped();
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_program(const std::string& program, const std::vector<std::string>& args) {
    ChildCommand command = system_command(program);
    command.args(args).stdin_null();
    auto child = command.spawn();
    if (!child) throw Failure("cannot start " + program + ": " + child.error());
    const auto status = child->wait();
    if (!status || !status->success()) throw Failure(program + " failed");
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

struct SaveFolder {
    const char* name;
    std::function<void(const fs::path&)> write;
};

void write_bytes(const fs::path& path, size_t size, char seed) {
    fs::create_directories(path.parent_path());
    std::string bytes(size, seed);
    for (size_t i = 0; i < size; i += 4096) bytes[i] = static_cast<char>(i / 4096);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const SaveFolder save_folders[] = {
    {"2,000 small saves",
     [](const fs::path& save) {
         for (int i = 0; i < 2000; ++i)
             write_bytes(save / ("slot" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".sav"), 2048,
                         static_cast<char>(i));
     }},
    {"one save of 64 MB", [](const fs::path& save) { write_bytes(save / "world.sav", 64u << 20, 'w'); }},
};

// The launcher's move of a fresh install's saves into the data folder.
double move_once(const fs::path& top, const SaveFolder& folder) {
    fs::remove_all(top);
    const fs::path install = top / "install";
    folder.write(install / "save");
    write_bytes(install / "settings.ini", 64, 's');
    testing::write_file(install / "work/build/game.ini",
                        "ORVEX_SAVE=../../save\nORVEX_SETTINGS_FILE=../../settings.ini\n");
    testing::write_file(install / "work/build/orvex", "the game");
    testing::ScopedEnv xdg{"XDG_DATA_HOME", (top / "xdg").string()};
    testing::ScopedEnv state_file{"ORVEX_LAUNCHER_STATE", (top / "state/launcher.json").string()};
    State state = State::all_empty();
    state.install = install.string();
    state.saves = "install";
    if (!save_state(state)) throw Failure("cannot save the state");
    testing::FakeApp app;
    Status moved;
    const double seconds = seconds_of([&] {
        moved = move_saves(app, install.string(), "appdata", [] { return false; });
    });
    if (!moved) throw Failure("the move failed: " + moved.error());
    return seconds;
}

// cp -a of the same save folder and settings.ini, then sync -f.
double floor_once(const fs::path& top, const SaveFolder& folder) {
    fs::remove_all(top);
    folder.write(top / "from/save");
    write_bytes(top / "from/settings.ini", 64, 's');
    fs::create_directories(top / "to");
    return seconds_of([&] {
        run_program("cp", {"-a", (top / "from/save").string(), (top / "from/settings.ini").string(),
                           (top / "to").string()});
        run_program("sync", {"-f", (top / "to").string()});
    });
}

int compare() {
    const testing::TempDir dir;
    for (const auto& folder : save_folders) {
        double ours = 1e9, floor = 1e9;
        for (int run = 0; run < 3; ++run) {
            ours = std::min(ours, move_once(dir / "move", folder));
            floor = std::min(floor, floor_once(dir / "floor", folder));
        }
        std::printf("%s: move_saves %.3f s, cp -a and sync -f %.3f s\n", folder.name, ours, floor);
        std::printf("%s: ratio move/floor %.2f (goal <= 1.5), load average %s\n", folder.name, ours / floor,
                    load_average().c_str());
    }
    return 0;
}

}  // namespace

int main() { return bench::run_bench("save_move_bench", compare); }
