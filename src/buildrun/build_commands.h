#pragma once
// The page's build commands around the shared build record: start a build on a
// thread of its own, cancel it, and the build thread's outer frame.
#include "buildrun/build_pipeline.h"
#include "buildrun/running.h"
#include "common/app.h"
#include "common/result.h"
#include "ready/records.h"

#include <memory>
#include <string>

namespace orvex {

// Starts a build and answers at once; the build reports through events.
Status start_build(App& app, const Plan& plan, AddonRecogniser recognise = builtin_addon_recogniser());

// Asks a running build to stop: the tool's process group is killed.
void cancel_build(App& app);

// Whether the built game of the install runs now (its executable is busy).
bool is_game_running(const std::string& install);

// Whether a build works in the install folder: this launcher's own build of it
// (its record, which only the main thread may read) or any process holding the
// folder's build lock.
bool build_running_in(App& app, const std::string& install);

// The build thread's body: the pipeline, then the log closed, the running flag
// cleared and build-done sent, whatever happened inside.
void build_thread(App& app, std::shared_ptr<Running> running, const Plan& plan, const AddonRecogniser& recognise);

}  // namespace orvex
