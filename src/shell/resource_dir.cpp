/*
 * Chooses the folder the launcher's resources are read from. resource_dir gathers the facts of
 * this process (its executable folder, APPDIR, the build folder compiled in, the product name) and
 * resource_dir_for applies the order of preference to them, so the rule can be exercised with
 * made-up places.
 */
#include "shell/resource_dir.h"

#include <cstdlib>
#include <system_error>

namespace orvex {

namespace fs = std::filesystem;

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // With an error code the check does not throw; a missing folder or any failure counts as not
    // the same folder.
    return fs::equivalent(a, b, error);
}

}  // namespace

fs::path resource_dir_for(const ResourcePlaces& places) {
    if (!places.executable_dir.empty()) {
        if (places.build_output_dir && same_folder(places.executable_dir, *places.build_output_dir))
            return places.executable_dir;
        std::error_code error;
        // canonical fails when the folder does not exist, so the sibling lib folder is only taken
        // when it is really there.
        fs::path beside = fs::canonical(places.executable_dir / ".." / "lib" / places.product, error);
        if (!error) return beside;
    }
    if (places.appdir) return fs::path(*places.appdir + "/usr/lib/" + places.product);
    return fs::path("/usr/lib") / places.product;
}

fs::path resource_dir() {
    ResourcePlaces places;
    std::error_code error;
    // When the link cannot be read the executable folder stays empty and only the APPDIR and
    // system fallbacks apply.
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) places.executable_dir = exe.parent_path();
    if (const char* appdir = std::getenv("APPDIR")) places.appdir = appdir;
#ifdef ORVEX_BUILD_OUTPUT_DIR
    places.build_output_dir = fs::path(ORVEX_BUILD_OUTPUT_DIR);
#endif
    places.product = ORVEX_PRODUCT_NAME;
    return resource_dir_for(places);
}

}  // namespace orvex
