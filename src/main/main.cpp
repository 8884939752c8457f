// The launcher's entry point: assembles the shell with the launcher's pieces and
// runs the main loop until the window closes or a command ends the launcher.
#include "buildrun/running.h"
#include "main/dispatcher.h"
#include "main/startup.h"
#include "main/window_rules.h"
#include "shell/resource_dir.h"
#include "shell/runtime.h"
#include "shell/shell.h"
#include "shell/shell_app.h"
#include "system/child_roster.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int failure_exit = 101;

int stop(const std::string& message) {
    std::fprintf(stderr, "orvex-recomp-launcher: %s\n", message.c_str());
    return failure_exit;
}

}  // namespace

int main() {
    using namespace orvex;

    // The page sees the same system word for the life of the process.
    std::string os_script = os_init_script(system_word(std::getenv("ORVEX_LAUNCHER_OS")));
    auto running = std::make_shared<Running>();
    Runtime& runtime = Runtime::global();

    ShellApp* app = nullptr;
    ShellHooks hooks;
    hooks.window_event = cap_window_size;
    hooks.setup = [](WindowLookup& windows) { show_main_window(windows, straight_to_game_ready()); };
    hooks.invoke = [&](Invocation& call) { return dispatch(command_table(), call, *app, runtime); };

    bool automation = automation_requested();
    bool exit_when_loaded = exit_when_loaded_requested();
    auto config = build_on_large_stack([&] {
        ShellConfig built = launcher_config(std::move(os_script), automation);
        apply_test_window_size(built.window);
        built.exit_when_loaded = exit_when_loaded;
        return built;
    });
    if (!config) return stop(config.error());

    Shell shell(std::move(config).value(), std::move(hooks), runtime.main_queue());
    ShellApp shell_app(shell, runtime, running, resource_dir());
    app = &shell_app;

    auto code = shell.run();
    // What the launcher still waits for (build tools with what they started, the
    // game's answers to queries) ends before the launcher does.
    launcher_children().end_all();
    (void)launcher_children().wait_until_none(std::chrono::seconds(2));
    // Tasks still running get a moment to answer.
    (void)runtime.shutdown(std::chrono::seconds(2));
    if (!code) return stop("the launcher window could not start: " + code.error());
    // The process ends with the loop. A build or game-watcher thread may still hold
    // the application handle, so nothing is torn down under it: leave at once.
    std::fflush(nullptr);
    ::_exit(*code);
}
