#pragma once
// The quiet add-on extraction: before the game starts and when the page looks
// at the installed add-ons, every recognised add-on in data/dlc that has not been
// unpacked yet is unpacked by the game code's extract tool. No events, no log.
#include "buildrun/build_pipeline.h"
#include "common/app.h"

#include <string>

namespace orvex {

// The first add-on NSP in <install>/data/dlc whose data/dlc-romfs/<index> folder
// is missing, or none.
std::optional<std::string> pending_addon(const std::string& install, const AddonRecogniser& recognise);

// Runs the extract tool when an add-on is pending and config.toml exists; blocks
// until it ends. Failures are ignored.
void extract_dlc_only(const App& app, const std::string& install,
                      const AddonRecogniser& recognise = builtin_addon_recogniser());

}  // namespace orvex
