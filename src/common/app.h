#pragma once
// What command bodies may ask of the application: the resource folder, the shared
// build record, events to the page, the window, the folder chooser, threads for
// long work and the exit. Every method may be called from any thread; the shell
// carries window work, events and the exit over to the main loop in the order of
// the calls. Tests use a recording fake.
#include "common/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvex {

struct Running;

class App {
public:
    virtual ~App() = default;

    virtual std::filesystem::path resource_dir() const = 0;
    virtual std::shared_ptr<Running> running() const = 0;

    // Sends an event to every listener of the page; `payload_json` is a JSON text.
    virtual void emit(const std::string& event, std::string payload_json) = 0;

    // For an event that may come far faster than the page can take it: says that
    // something waits for `event`; `take` gathers all that waits into one payload
    // (a JSON text; empty when nothing waits). The page gets it no more often than
    // every 100 ms and not before it has handled the previous one, so nothing
    // piles up on the way; events emitted later still come after it.
    virtual void emit_gathered(const std::string& event, std::function<std::string()> take) = 0;

    virtual void show_window() = 0;
    virtual void hide_window() = 0;
    virtual void minimise_window() = 0;

    // Shows the system's folder chooser and waits for the player's answer: the
    // chosen local folder, or none when cancelled. Never call it on the main
    // thread, which must stay free to run the dialog.
    virtual std::optional<std::string> choose_folder(const std::string& title) = 0;

    // Runs `task` on a thread of its own named `name`, for work that lasts (a
    // build, a game watch). An exception escaping `task` is reported and ends only
    // that thread. Fails with the reason when no thread can be started.
    virtual Status start_thread(std::string name, std::function<void()> task) = 0;

    // Ends the event loop and the process with `code`.
    virtual void exit(int code) = 0;
};

}  // namespace orvex
