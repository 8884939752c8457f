#pragma once
// Puts the stand-in game (a real executable named "orvex") into a test's install
// folder and reads back how it was started.
#include "support/temp_dir.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace orvex::testing {

// Copies the stand-in to `executable` and gives it its steps (see the stand-in's
// own comment for the words it understands).
inline void place_standin_game(const std::filesystem::path& executable, std::string_view steps) {
    std::filesystem::create_directories(executable.parent_path());
    std::filesystem::copy_file(ORVEX_STANDIN_GAME, executable, std::filesystem::copy_options::overwrite_existing);
    write_file(executable.parent_path() / "orvex.standin", steps);
}

// The environment the stand-in beside `executable` was started with; empty when
// it never ran.
inline std::map<std::string, std::string> standin_environment(const std::filesystem::path& executable) {
    std::map<std::string, std::string> env;
    std::istringstream lines(read_file(executable.parent_path() / "orvex.started"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("env ")) continue;
        const auto equals = line.find('=');
        env[line.substr(4, equals - 4)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    return env;
}

// The descriptors the stand-in was started with, in order, separated by blanks.
inline std::string standin_descriptors(const std::filesystem::path& executable) {
    std::istringstream lines(read_file(executable.parent_path() / "orvex.started"));
    std::string numbers;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("fd ")) numbers += (numbers.empty() ? "" : " ") + line.substr(3);
    return numbers;
}

inline std::string standin_working_folder(const std::filesystem::path& executable) {
    std::istringstream lines(read_file(executable.parent_path() / "orvex.started"));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("cwd ")) return line.substr(4);
    return {};
}

}  // namespace orvex::testing
