#pragma once
// The stand-in game code of tests/fixtures/game_code, copied into a test's own
// folder so its byte-code cache and records never touch the source tree.
#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex::testing {

inline std::string copy_stand_in_game_code(const std::filesystem::path& target) {
    std::filesystem::copy(ORVEX_FIXTURES_DIR "/game_code", target, std::filesystem::copy_options::recursive);
    return target.string();
}

// Chooses what the stand-in tools do in that install folder.
inline void set_stand_in_scenario(const std::filesystem::path& install, const std::string& scenario) {
    write_file(install / "stand-in.scenario", scenario + "\n");
}

// One entry per tool run in that install folder: module, argv, cwd, env, pid, pgid.
inline std::vector<nlohmann::json> stand_in_runs(const std::filesystem::path& install) {
    std::vector<nlohmann::json> runs;
    std::string text = read_file(install / "stand-in.record");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        runs.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return runs;
}

}  // namespace orvex::testing
