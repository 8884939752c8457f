#pragma once
// One install with the stand-in game, its own state files and themes folder, for
// the tests of starting and watching the game.
#include "system/child_process.h"
#include "ready/game_watch.h"
#include "ready/records.h"
#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orvex::testing {

struct PlayFixture : ::testing::Test {
    TempDir root;
    const std::string install = (root / "install").string();
    const std::filesystem::path game = root / "install" / "work" / "build" / "orvex";
    const std::string state_file = (root / "state" / "launcher.json").string();
    ScopedEnv state_env{"ORVEX_LAUNCHER_STATE", state_file};
    ScopedEnv appdir_env{"APPDIR", std::nullopt};
    FakeApp app;

    PlayFixture() {
        app.resources = root / "resources";
        std::filesystem::create_directories(root / "resources" / "themes");
    }

    // Waits for the event (the watcher runs on its own thread); none after 30 s.
    std::optional<FakeApp::Event> wait_for(const std::string& name) {
        for (int i = 0; i < 3000; ++i) {
            for (const auto& event : app.events())
                if (event.name == name) return event;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& event : app.events()) names.push_back(event.name);
        return names;
    }

    void save_disabled_mods(std::vector<std::string> disabled) {
        State state = State::all_empty();
        state.install = install;
        state.disabledMods = std::move(disabled);
        ASSERT_TRUE(save_state(state));
    }

    // Starts the stand-in directly and watches it on this thread.
    void watch(std::string action, uint64_t start, WallTime start_instant) {
        auto child = system_command(game).current_dir(game.parent_path().string()).spawn();
        ASSERT_TRUE(child) << child.error();
        watch_game(app, WatchData{std::move(*child), install, std::move(action), start, start_instant});
    }
};

}  // namespace orvex::testing
