#pragma once
// Everything a build does between start_build and build-done: prepare the
// install folder, start the build log, write config.toml, run the build tool,
// recover after a cancel, then copy and unpack the add-ons.
#include "buildrun/builder_location.h"
#include "buildrun/running.h"
#include "common/app.h"
#include "common/result.h"
#include "ready/records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

// The add-on index of an NSP file, or none when it is not an add-on of this game.
using AddonRecogniser = std::function<std::optional<uint32_t>(const std::string& path)>;
AddonRecogniser builtin_addon_recogniser();

Status run_build(App& app, Running& running, const Plan& plan,
                 const AddonRecogniser& recognise = builtin_addon_recogniser());

// The build tool's arguments for the plan (the protocol is asked only for fresh builds).
std::vector<std::string> build_arguments(App& app, const Plan& plan, const BuildTools& tools);

// The tool protocol of the game code: release.toml's integer, else what the tool
// answers to --protocol, else 1.
int64_t game_code_protocol(const BuildTools& tools);

// Copies the recognised add-on NSP files of `from` into `dlc_dir` and logs the count.
Status copy_addons(App& app, const std::string& from, const std::string& dlc_dir, const AddonRecogniser& recognise);

}  // namespace orvex
