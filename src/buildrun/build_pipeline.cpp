/*
 * Runs a build of an install folder from a Plan: run_build makes the install's top folders, opens
 * the build log, writes config.toml, runs the build module with the arguments from
 * build_arguments, and then runs the add-on step. The add-on step copies recognised NSP files into
 * data/dlc and runs the extract module with --dlc-only. The Running state goes to every tool run,
 * and its cancel flag decides whether a failed build is followed by a recovery run.
 * game_code_protocol decides whether fresh files may be asked for.
 */
#include "buildrun/build_pipeline.h"

#include "buildrun/build_log.h"
#include "buildrun/install_config.h"
#include "buildrun/tool_protocol.h"
#include "buildrun/tool_runner.h"
#include "check/addon_identify.h"
#include "common/atomic_file.h"
#include "common/decimal.h"
#include "common/durable_copy.h"
#include "common/file_tests.h"
#include "common/file_text.h"
#include "common/folder_entries.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/built_game.h"
#include "system/child_process.h"
#include "update/game_code.h"
#include "update/version.h"

#include <cstdio>
#include <filesystem>

#include <toml++/toml.h>

namespace orvex {
namespace fs = std::filesystem;

namespace {

// Modules of the game code run by the tool runner; the build module also answers --protocol.
constexpr const char* kBuildModule = "tools.orvex.build_install";
constexpr const char* kExtractModule = "tools.orvex.extract";

// An absent key gives an empty string, so build_arguments still passes --exefs and --romfs, each
// with an empty value, instead of dropping the flag.
std::string path_value(const Plan& plan, const std::string& key) {
    const auto found = plan.paths.find(key);
    return found == plan.paths.end() ? std::string() : found->second;
}

// The game's icon pictures, kept the same as the game code's: a copy that is
// missing or differs (cut short by a full disk, or from older game code) is
// written again, aside and renamed into place.
void copy_icons(const std::string& src, const std::string& install) {
    const std::string from = join_path(src, "work/icon");
    const std::string to = join_path(install, "work/icon");
    // Without the game code's icon folder, or when the target folder can't be made, the install's
    // icons are left as they are; a picture that can't be read within icon_file_cap is skipped.
    if (!is_folder(from) || !create_folders(to)) return;
    for (const char* name : {"icon.jpg", "orvex.ico", "icon.png"}) {
        const auto picture = read_file(join_path(from, name), icon_file_cap);
        if (!picture) continue;
        const std::string copy = join_path(to, name);
        if (const auto copied = read_file(copy, icon_file_cap); copied && *copied == *picture) continue;
        (void)write_file_atomically(copy, *picture);
    }
}

// Copies a file under a temporary name and renames it once it is whole and on
// disk, so a copy cut short, by a kill or a power loss, is never mistaken for a
// finished one by the next build.
Status copy_whole_file(const std::string& from, const std::string& to) {
    // The temporary file sits beside the target: for data/dlc/a.nsp it is data/dlc/.a.nsp.partial,
    // and a target without a file name gives .file.partial.
    return copy_file_durably(from, with_file_name(to, "." + file_name(to).value_or("file") + ".partial"), to);
}

Status addon_step(App& app, Running& running, const Plan& plan, const BuildTools& tools, const AddonRecogniser& recognise) {
    const std::string& install = plan.install;
    const std::string dlc_dir = join_path(install, "data/dlc");
    // data/dlc is made even when the plan names no DLC folder, as config.toml names it as dlc_dir.
    if (auto made = create_folders(dlc_dir); !made) return made;
    if (const auto from = plan_path(plan, "dlc")) {
        if (is_folder(*from)) {
            if (auto copied = copy_addons(app, *from, dlc_dir, recognise); !copied) return copied;
        } else {
            // A source folder that is gone is no failure: the copies already in data/dlc stay, and
            // extraction still runs.
            emit_build_log(app, "DLC folder " + *from + " is gone: keeping the add-ons already in data\\dlc");
        }
    }
    // Extraction runs whether or not a DLC folder was given, so add-ons copied by an earlier build
    // get unpacked too.
    return run_tool_module(app, running, tools, join_path(install, "config.toml"), kExtractModule, {"--dlc-only"});
}

}  // namespace

AddonRecogniser builtin_addon_recogniser() {
    // Any callable with the same signature can take its place in run_build, copy_addons and
    // pending_addon.
    return [](const std::string& path) { return dlc_index_of_file(path); };
}

int64_t game_code_protocol(const BuildTools& tools) {
    // A missing release.toml, a parse error, or a protocol key that is absent or not an integer
    // falls through to asking the tool.
    if (const auto text = read_file(join_path(tools.src, "release.toml"))) {
        try {
            const toml::table manifest = toml::parse(*text);
            if (const auto* protocol = manifest["protocol"].as_integer()) return protocol->get();
        } catch (const toml::parse_error&) {
        }
    }
    // The answer must be UTF-8 and a signed decimal once trimmed, so "2\n" gives 2; a failed run
    // or any other text gives 1.
    ChildCommand query = system_command(tools.python);
    query.args(tool_arguments(tools.src, kBuildModule, {"--protocol"}));
    query.current_dir(tools.src);
    const auto answer = collect_output(std::move(query));
    if (answer && is_valid_utf8(answer->out)) {
        if (const auto number = parse_signed_decimal(trim(answer->out))) return *number;
    }
    return 1;
}

std::vector<std::string> build_arguments(App& app, const Plan& plan, const BuildTools& tools) {
    // For example, mode "folders" with fresh set, protocol 2, FSR on and DLSS off gives --mode
    // folders --saves S --exefs E --romfs R --fresh-files --no-dlss.
    std::vector<std::string> args{"--mode", plan.mode, "--saves", plan.saves};
    if (plan.mode == "folders")
        args.insert(args.end(), {"--exefs", path_value(plan, "exefs"), "--romfs", path_value(plan, "romfs")});
    if (plan.fresh) {
        // The protocol is asked only here, so a build that isn't fresh never reads release.toml or
        // starts the tool for it. At protocol 1 the fresh request is dropped with a log line and
        // the build goes on.
        if (game_code_protocol(tools) > 1) args.push_back("--fresh-files");
        else emit_build_log(app, "fresh files aren't supported by that game code");
    }
    if (!plan.fsr) args.push_back("--no-fsr");
    if (!plan.dlss) args.push_back("--no-dlss");
    return args;
}

Status copy_addons(App& app, const std::string& from, const std::string& dlc_dir, const AddonRecogniser& recognise) {
    // Only .nsp files that the recogniser accepts are taken. A target already there as a file is
    // kept as it is but still counted, so the logged count is of recognised add-ons, not of new
    // copies. The first failed copy ends the step.
    const auto entries = folder_entries(from);
    if (!entries) return Error{entries.error()};
    size_t count = 0;
    for (const auto& name : *entries) {
        const std::string path = join_path(from, name);
        if (!has_nsp_extension(path) || !recognise(path)) continue;
        const std::string target = join_path(dlc_dir, name);
        if (!is_file(target)) {
            if (auto copied = copy_whole_file(path, target); !copied) return copied;
        }
        ++count;
    }
    emit_build_log(app, std::to_string(count) + " add-on(s) copied");
    return {};
}

Status run_build(App& app, Running& running, const Plan& plan, const AddonRecogniser& recognise) {
    const std::string& install = plan.install;
    // The log file lives in logs/, so these folders are made before it opens; a failure here
    // returns before any log exists.
    for (const char* name : {"data", "work", "mods", "screenshots", "logs"}) {
        const std::string folder = join_path(install, name);
        if (auto made = create_folders(folder); !made) return fail("can't create " + folder + ": " + made.error());
    }
    open_build_log(join_path(install, "logs/build_last.log"));
    emit_build_log(app, "ORVEX Recomp Launcher " + current_launcher_version().text());

    // tools.src is the newest game code of the resource builder or the development checkout, and
    // the icons are copied from it.
    const BuildTools tools = builder_location(app, install);
    copy_icons(tools.src, install);
    emit_build_log(app, "game code: " + tools.src);

    const std::string config = join_path(install, "config.toml");
    const auto config_text = compose_install_config(plan, tools);
    // A path that isn't valid UTF-8 fails here: nothing is written and no tool runs.
    if (!config_text) return Error{config_text.error()};
    if (auto written = write_file_atomically(config, *config_text); !written) return written;

    const auto args = build_arguments(app, plan, tools);
    if (auto built = run_tool_module(app, running, tools, config, kBuildModule, args); !built) {
        // cancel is cleared just for the recovery run and set again after it, so the caller still
        // sees a cancelled build; the recovery's own result is ignored and the build's error is
        // returned.
        if (running.cancel.load()) {
            // Let the tool put back what the cancelled run left half done.
            running.cancel = false;
            (void)run_tool_module(app, running, tools, config, kBuildModule, {"--recover"});
            running.cancel = true;
        }
        return built;
    }

    // The dlc step is framed by start and done or failed events; the game code is pruned only
    // after the add-on step succeeds and only when the resource builder is in use.
    emit_build_event(app, build_step_event("dlc", "start"));
    const Status addons = addon_step(app, running, plan, tools, recognise);
    emit_build_event(app, build_step_event("dlc", addons.ok() ? "done" : "failed"));
    if (addons.ok() && tools.tools) prune_game_code(install, tools.src);
    return addons;
}

}  // namespace orvex
