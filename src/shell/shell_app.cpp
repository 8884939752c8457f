/*
 * Carries each App call from a command thread onto the shell's main loop through the runtime's
 * main queue, so window operations, events and exit reach GTK in the order they were made.
 * Gathered events are held by a GatheredEvents object whose sends go through Shell::emit. A plain
 * emit first flushes what is waiting there. Choosing a folder is the one call that blocks its
 * caller: it waits on a promise that the main loop's folder chooser fulfils. Every posted task
 * captures this, so the ShellApp must outlive the work it posts.
 */
#include "shell/shell_app.h"

#include <future>

namespace orvex {

ShellApp::ShellApp(Shell& shell, Runtime& runtime, std::shared_ptr<Running> running, std::filesystem::path resources)
    : shell_(shell),
      runtime_(runtime),
      running_(std::move(running)),
      resources_(std::move(resources)),
      gathered_(runtime.main_queue(), [&shell](const std::string& event, const std::string& payload,
                                               std::function<void()> handled) {
          shell.emit(event, payload, std::move(handled));
      }) {}

void ShellApp::emit(const std::string& event, std::string payload_json) {
    // What was gathered before this event reaches the page before it.
    runtime_.main_queue().post([this, event, payload = std::move(payload_json)] {
        gathered_.send_waiting();
        shell_.emit(event, payload);
    });
}

void ShellApp::emit_gathered(const std::string& event, std::function<std::string()> take) {
    gathered_.want(event, std::move(take));
}

void ShellApp::show_window() {
    runtime_.main_queue().post([this] { shell_.show_window(); });
}

void ShellApp::hide_window() {
    runtime_.main_queue().post([this] { shell_.hide_window(); });
}

void ShellApp::minimise_window() {
    runtime_.main_queue().post([this] { shell_.minimise_window(); });
}

std::optional<std::string> ShellApp::choose_folder(const std::string& title) {
    // The promise is shared so that the posted task and the chooser's callback, each a copied
    // lambda, keep it alive. When the loop drops the task, the last copy goes and the future
    // reports a broken promise.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto chosen = answer->get_future();
    const bool posted = runtime_.main_queue().post([this, title, answer] {
        shell_.choose_folder(title, [answer](std::optional<std::string> folder) { answer->set_value(std::move(folder)); });
    });
    // A loop that has ended shows no dialog, and one ending drops the request
    // (a broken promise): nothing is chosen then.
    if (!posted) return std::nullopt;
    try {
        // Blocks this thread until the main loop answers. Called on the main thread itself, it
        // would wait on work that loop can never run.
        return chosen.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

Status ShellApp::start_thread(std::string name, std::function<void()> task) {
    return runtime_.start_thread(std::move(name), std::move(task));
}

void ShellApp::exit(int code) {
    runtime_.main_queue().post([this, code] { shell_.exit(code); });
}

}  // namespace orvex
