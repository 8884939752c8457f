#pragma once
// A launcher whose resource builder holds the stand-in game code, and a plan
// for an install folder of a test's own.
#include "ready/records.h"
#include "support/fake_app.h"
#include "support/game_code_stand_in.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvex::testing {

// Recognises file names starting with "addon<N>" as the add-on N, in place of
// hashing real add-on files.
inline std::optional<uint32_t> addon_by_name(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!name.starts_with("addon") || name.size() < 6) return std::nullopt;
    return static_cast<uint32_t>(name[5] - '0');
}

struct BuildSetup {
    TempDir dir;
    FakeApp app;
    std::string src;      // the resource builder's game code
    std::string install;
    Plan plan;

    BuildSetup() {
        app.resources = dir / "resources";
        std::filesystem::create_directories(dir / "resources/builder/tools");
        src = copy_stand_in_game_code(dir / "resources/builder/src");
        install = (dir / "install").string();
        std::filesystem::create_directories(install);
        plan.mode = "files";
        plan.install = install;
        plan.saves = "install";
        plan.paths = {{"base", "/dump/base.nsp"}, {"keys", "/dump/keys"}};
    }

    void scenario(const std::string& name) const { set_stand_in_scenario(install, name); }
    std::string read(const std::string& relative) const { return read_file(dir / ("install/" + relative)); }
};

}  // namespace orvex::testing
