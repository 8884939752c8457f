/*
 * Checks resource_dir_for against a table of places: the executable's folder, an APPDIR value, a
 * build folder and the resource folder name, each with the folder it must pick. The temporary tree
 * has three layouts: an installed one with lib beside bin, a bare bin without it, and a build
 * folder.
 */
#include "shell/resource_dir.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;

TEST(ResourceDir, Rule) {
    testing::TempDir dir;
    fs::create_directories(dir / "installed/bin");
    fs::create_directories(dir / "installed/lib/ORVEX Recomp");
    fs::create_directories(dir / "bare/bin");
    fs::create_directories(dir / "build");
    // Both installed cases expect this canonical path, so the answer for them has any symlink in
    // the temporary folder resolved.
    const fs::path installed = fs::canonical(dir / "installed/lib/ORVEX Recomp");

    struct Case {
        const char* name;
        fs::path exe_dir;
        std::optional<std::string> appdir;
        std::optional<fs::path> build;
        fs::path expected;
    } cases[] = {
        {"beside the executable", dir / "installed/bin", "/app", std::nullopt, installed},
        {"build run from its folder", dir / "build", "/app", dir / "build", dir / "build"},
        {"installed copy of a build", dir / "installed/bin", std::nullopt, dir / "build", installed},
        {"AppImage", dir / "bare/bin", "/tmp/.mount_x", dir / "build", "/tmp/.mount_x/usr/lib/ORVEX Recomp"},
        {"AppImage with an empty APPDIR", dir / "bare/bin", "", std::nullopt, "/usr/lib/ORVEX Recomp"},
        {"system", dir / "bare/bin", std::nullopt, std::nullopt, "/usr/lib/ORVEX Recomp"},
        {"unknown executable", fs::path(), std::nullopt, std::nullopt, "/usr/lib/ORVEX Recomp"},
    };
    for (const auto& c : cases) {
        // The cases show the name appended to lib beside the executable's folder, to APPDIR's
        // usr/lib, or to /usr/lib.
        ResourcePlaces places{c.exe_dir, c.appdir, c.build, "ORVEX Recomp"};
        EXPECT_EQ(resource_dir_for(places), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orvex
