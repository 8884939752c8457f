#include "buildrun/builder_location.h"

#include "common/file_tests.h"
#include "common/path_text.h"
#include "system/system_services.h"
#include "update/game_code.h"

#include <filesystem>

namespace orvex {
namespace {

// A development run has no resource builder: the game code is a fixed folder of
// the source tree with "../.." joined on. Normally that is the checkout holding
// this launcher's source tree; a test build runs the stand-in tools of the test
// fixtures instead.
std::string development_game_code() {
    const std::filesystem::path source_tree = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
#ifdef ORVEX_TEST_BUILD
    const std::filesystem::path fixed = source_tree / "tests/fixtures/game_code/tools/orvex";
#else
    const std::filesystem::path fixed = source_tree;
#endif
    const std::filesystem::path folder = fixed / "../..";
    std::error_code error;
    const auto canonical = std::filesystem::canonical(folder, error);
    return error ? folder.string() : canonical.string();
}

}  // namespace

std::optional<std::string> resource_builder_dir(const App& app) {
    std::string resources = app.resource_dir().string();
    if (resources.empty()) return std::nullopt;
    // A verbatim prefix is dropped, except on UNC paths where it must stay.
    if (resources.starts_with("\\\\?\\") && !resources.starts_with("\\\\?\\UNC\\")) resources.erase(0, 4);
    const std::string builder = join_path(resources, "builder");
    if (!is_folder(join_path(builder, "src"))) return std::nullopt;
    return builder;
}

std::optional<std::string> builder_src_dir(const App& app) {
    const auto builder = resource_builder_dir(app);
    if (!builder) return std::nullopt;
    return join_path(*builder, "src");
}

bool builder_bundled(const App& app) { return resource_builder_dir(app).has_value(); }

BuildTools builder_location(const App& app, const std::string& install) {
    if (const auto builder = resource_builder_dir(app))
        return {python_program(), newest_game_code(join_path(*builder, "src"), install).path, join_path(*builder, "tools")};
    return {python_program(), development_game_code(), std::nullopt};
}

}  // namespace orvex
