#include "buildrun/build_commands.h"

#include "buildrun/build_lock.h"
#include "buildrun/build_log.h"
#include "buildrun/tool_protocol.h"
#include "common/path_text.h"
#include "common/unique_fd.h"
#include "ready/built_game.h"
#include "system/system_services.h"

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>

namespace orvex {

bool is_game_running(const std::string& install) {
    const std::string executable = game_executable_path(install);
    // Only a regular file can be a running program; anything else there (a FIFO
    // would hold the open until a reader comes) is not opened at all.
    struct stat info {};
    if (::stat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const UniqueFd file(::open(executable.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Linux refuses to open a running program for writing.
    return !file && errno == ETXTBSY;
}

bool build_running_in(App& app, const std::string& install) {
    const Running& running = *app.running();
    if (running.running.load() && same_path(running.install, install)) return true;
    return build_lock_held(install);
}

void build_thread(App& app, std::shared_ptr<Running> running, const Plan& plan, const AddonRecogniser& recognise) {
    Status result;
    try {
        result = run_build(app, *running, plan, recognise);
    } catch (const std::exception& fault) {
        result = fail(std::string("the build stopped unexpectedly: ") + fault.what());
    } catch (...) {
        result = fail("the build stopped unexpectedly");
    }
    if (!result) emit_build_log(app, "the build failed: " + result.error());
    close_build_log();
    running->folder_lock.reset();
    running->running = false;
    emit_build_event(app, build_done_event(result.ok(), result.ok() ? "" : result.error()));
}

// Every path of a build is made from the install folder: an empty or relative
// one would put the build in whatever folder the launcher was started from.
Status check_install_folder(const std::string& install) {
    if (install.empty()) return fail("No install folder.");
    if (!install.starts_with('/')) return fail("The install folder must be a full path, starting with \"/\".");
    return {};
}

Status start_build(App& app, const Plan& plan, AddonRecogniser recognise) {
    if (auto checked = check_install_folder(plan.install); !checked) return checked;
    if (is_game_running(plan.install)) return fail("Close the game first, then build again.");
    std::shared_ptr<Running> running = app.running();
    if (running->running.exchange(true)) return fail(std::string(build_already_running));
    // Processes of an earlier build may still work in the folder, this launcher's
    // or one that has gone since; and no build runs without its lock.
    auto lock = take_build_lock(plan.install);
    if (!lock) {
        running->running = false;
        return fail(lock.error());
    }
    running->folder_lock = std::move(*lock);
    running->install = plan.install;
    running->cancel = false;
    Status started = app.start_thread("orvex-build", [&app, running, plan, recognise = std::move(recognise)] {
        build_thread(app, running, plan, recognise);
    });
    if (!started) {
        // No thread: no build runs, so another may start.
        running->folder_lock.reset();
        running->running = false;
        return fail("couldn't start the build: " + started.error());
    }
    return {};
}

void cancel_build(App& app) {
    Running& running = *app.running();
    running.cancel = true;
    // The kill is sent under the lock: the runner reaps the tool only under the
    // same lock, so the process number still belongs to the tool's group here.
    std::lock_guard lock(running.child_lock);
    if (running.child) kill_process_group(*running.child);
}

}  // namespace orvex
