/*
 * Finds add-ons copied into data/dlc but not yet unpacked, and runs the game code's extract module
 * for them with the config and environment a build gives. pending_addon is the check, and
 * extract_dlc_only calls it first, so no process starts when every recognised add-on already has
 * its folder.
 */
#include "buildrun/dlc_extract.h"

#include "buildrun/builder_location.h"
#include "buildrun/tool_runner.h"
#include "check/addon_identify.h"
#include "common/file_tests.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "system/child_process.h"

#include <filesystem>

namespace orvex {
namespace fs = std::filesystem;

std::optional<std::string> pending_addon(const std::string& install, const AddonRecogniser& recognise) {
    const std::string dlc = join_path(install, "data/dlc");
    // A data/dlc that can't be listed counts as nothing pending.
    const auto entries = folder_entries(dlc);
    if (!entries) return std::nullopt;
    for (const auto& name : *entries) {
        const std::string path = join_path(dlc, name);
        if (!has_nsp_extension(path)) continue;
        const auto index = recognise(path);
        if (!index) continue;
        // For example, an add-on with index 3 is pending while data/dlc-romfs/3 isn't a folder;
        // the first such add-on in folder_entries' order is returned.
        if (!is_folder(join_path(install, "data/dlc-romfs/" + std::to_string(*index)))) return path;
    }
    return std::nullopt;
}

void extract_dlc_only(const App& app, const std::string& install, const AddonRecogniser& recognise) {
    if (!pending_addon(install, recognise)) return;
    const std::string config = join_path(install, "config.toml");
    // Without config.toml the tool has nothing telling it where the dump and work folder are, so
    // nothing runs.
    if (!is_file(config)) return;

    const BuildTools tools = builder_location(app, install);
    ChildCommand command = system_command(tools.python);
    command.args(tool_arguments(tools.src, "tools.orvex.extract", {"--dlc-only"}));
    command.current_dir(tools.src);
    command.env("ORVEX_CONFIG", config);
    command.env("PYTHONIOENCODING", "utf-8");
    // The bytecode cache goes to the install's work folder only when the resource builder is in
    // use.
    if (tools.tools) command.env("PYTHONPYCACHEPREFIX", join_path(install, "work/pycache"));
    // The tool's output goes to the launcher's own, not to the page.
    if (auto child = command.spawn()) (void)child->wait();
}

}  // namespace orvex
