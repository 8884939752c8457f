#pragma once
// Where the launcher's resources (themes, the bundled builder) are found.
#include <filesystem>
#include <optional>
#include <string>

namespace orvex {

struct ResourcePlaces {
    std::filesystem::path executable_dir;
    std::optional<std::string> appdir;                      // APPDIR, when set
    std::optional<std::filesystem::path> build_output_dir;  // the build tree this binary came from
    std::string product;                                    // names the folder
};

// A build run from its own build folder uses that folder. Otherwise
// "<executable folder>/../lib/<product>" in canonical form when it exists, then
// "<APPDIR>/usr/lib/<product>" when APPDIR is set, then "/usr/lib/<product>".
std::filesystem::path resource_dir_for(const ResourcePlaces& places);

// The rule for this process.
std::filesystem::path resource_dir();

}  // namespace orvex
