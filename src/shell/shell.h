#pragma once
// A thin webview shell over GTK 3 and WebKitGTK: one window showing the built-in
// page, the page's bridge (commands, events, the file chooser, its own window),
// and the main loop. It knows nothing of what the page is for.
#include "common/result.h"
#include "shell/assets.h"
#include "shell/invocation.h"
#include "shell/main_queue.h"
#include "shell/window_ops.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvex {

struct WindowConfig {
    std::string label;
    std::string title;
    std::string page;  // path in the built-in assets, without the leading "/"
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    int max_width = 0, max_height = 0;
    bool decorated = true;
    bool resizable = true;
    bool visible = true;
    std::string_view icon_rgba;  // square RGBA picture
    int icon_size = 0;
};

struct ShellConfig {
    std::string app_name;  // also given to an automation session
    std::string version;
    std::string program_name;  // names the page's storage folder
    WindowConfig window;
    std::span<const EmbeddedAsset> assets;
    // Scripts run at the start of every top-level document, after the bridge.
    std::vector<std::string> init_scripts;
    // Test builds only: the window may be driven through WebDriver.
    bool automation = false;
    // Test builds only, for the start-up benchmark: print "loaded" on the standard
    // output once the page has loaded, "painted" once it has been drawn, then end.
    bool exit_when_loaded = false;
};

struct ShellHooks {
    WindowEventHook window_event;
    std::function<void(WindowLookup&)> setup;
    InvokeHandler invoke;
};

// Page scheme and the asset protocol's scheme and origin.
inline constexpr const char* page_scheme = "orvex";
inline constexpr const char* asset_scheme = "asset";
inline constexpr const char* asset_origin = "asset://localhost";

class Shell {
public:
    // `queue` carries work from other threads onto the loop.
    Shell(ShellConfig config, ShellHooks hooks, MainQueue& queue);
    ~Shell();

    // Opens the display, creates the window (hidden unless configured visible),
    // runs the setup hook and then the loop until it ends. Gives the exit code,
    // or an error when the window could not start.
    Result<int> run();

    // Main thread only (other threads go through the main queue).
    // `handled`, when given, runs on the main loop once the page has run the
    // event's listeners, or at once when there is no page.
    void emit(const std::string& event, const std::string& payload_json, std::function<void()> handled = nullptr);
    void show_window();
    void hide_window();
    void minimise_window();
    void exit(int code);
    // The native folder chooser over the window; `done` gets the local folder
    // chosen, or none, later on the main thread.
    void choose_folder(const std::string& title, std::function<void(std::optional<std::string>)> done);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvex
