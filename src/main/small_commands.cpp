/*
 * Small launcher commands: two test environment switches, the compiled-in version without its line
 * end, and the builder licences folder and named web links. Opening goes through a caller-supplied
 * opener, so tests can pass their own instead of starting the system's.
 */
#include "main/small_commands.h"

#include "common/file_tests.h"
#include "common/links.h"
#include "common/text.h"


namespace orvex {

namespace {

// A variable that is set but empty counts as unset, so callers handle only one case.
std::optional<std::string> non_empty_env(const char* name) {
    auto value = env_text(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// The version as it is compiled in: one line with its line end.
constexpr std::string_view version_line = ORVEX_VERSION "\n";

}  // namespace

std::optional<std::string> test_paths() { return non_empty_env("ORVEX_LAUNCHER_PATHS"); }

std::optional<std::string> start_screen() { return non_empty_env("ORVEX_LAUNCHER_SCREEN"); }

std::string launcher_version() { return std::string(trim(version_line)); }

bool licences_folder(const App& app, bool open, const Opener& opener) {
    auto resources = app.resource_dir();
    if (resources.empty()) return false;
    std::string folder = (resources / "builder" / "licenses").string();
    if (!is_folder(folder)) return false;
    if (open) (void)opener(folder);  // whether the opener started does not matter here
    return true;
}

Status open_link(std::string_view which, const Opener& opener) {
    auto address = link_address(which);
    // An unknown name fails before the opener is ever called.
    if (!address) return fail("unknown link");
    return opener(*address);
}

Status open_project_page(const Opener& opener) { return opener(*link_address("project")); }

}  // namespace orvex
