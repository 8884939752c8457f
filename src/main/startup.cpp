/*
 * Builds the shell configuration for the launcher's one window, along with the start-up helpers
 * around it. The page learns the system from an init script built from the system word. The
 * configuration is produced on a helper thread with a large stack while the caller blocks until
 * that thread ends. Test builds can also resize the window and turn on automation or exit-on-load
 * through environment switches; in other builds those switches always read as off and the window
 * is left unchanged.
 */
#include "main/startup.h"

#include "shell/assets.h"

#include "common/os_error.h"
#include "common/text.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace orvex {

std::string system_word(const char* env_value) {
    // A null pointer counts as not set, so a missing variable gives the default word.
    if (env_value && std::strcmp(env_value, "windows") == 0) return "windows";
    return "linux";
}

std::string os_init_script(std::string_view word) {
    // For "linux" this yields window.__ORVEX_OS = 'linux'; the word is pasted between the quotes
    // exactly as given.
    return "window.__ORVEX_OS = '" + std::string(word) + "';";
}

ShellConfig launcher_config(std::string os_script, bool automation) {
    ShellConfig config;
    config.app_name = "ORVEX Recomp";
    config.version = ORVEX_VERSION;
    config.program_name = "orvex-recomp-launcher";
    config.window = WindowConfig{
        .label = "main",
        .title = "Orvexia 4 Recomp",
        .page = "index.html",
        .width = 1100,
        .height = 732,
        .min_width = 900,
        .min_height = 600,
        .max_width = 1600,
        .max_height = 1000,
        .decorated = false,
        .resizable = false,
        .visible = false,  // the setup step shows it
        .icon_rgba = window_icon_rgba,
        .icon_size = 32,
    };
    config.assets = embedded_assets();
    config.init_scripts = {std::move(os_script)};
    config.automation = automation;
    return config;
}

Result<ShellConfig> build_on_large_stack(const std::function<ShellConfig()>& build) {
    // The job lives on this function's stack and is handed to the thread by address; the join
    // below keeps it alive until the thread has finished writing config.
    struct Job {
        const std::function<ShellConfig()>* build;
        std::optional<ShellConfig> config;
    } job{&build, std::nullopt};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* job = static_cast<Job*>(data);
            pthread_setname_np(pthread_self(), "orvex-context");
            try {
                job->config = (*job->build)();
            } catch (...) {
                job->config.reset();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return fail("unable to create thread with 8MiB stack: " + os_error_text(error));
    pthread_join(thread, nullptr);
    if (!job.config) return fail("the generated application context failed during its creation");
    return std::move(*job.config);
}

namespace {
// A switch that only a test build honours.
bool test_switch(const char* name) {
#ifdef ORVEX_TEST_BUILD
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
#else
    (void)name;
    return false;
#endif
}
}  // namespace

std::optional<std::pair<int, int>> parse_window_size(std::string_view text) {
    auto cross = text.find('x');
    if (cross == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Only a full parse counts, so "900px" and "900 " fail, as do zero and negative numbers;
        // from_chars also rejects a leading plus sign and reports out-of-range values as an error.
        if (error != std::errc{} || end != digits.data() + digits.size() || value <= 0) return std::nullopt;
        return value;
    };
    auto width = number(text.substr(0, cross));
    auto height = number(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

void apply_test_window_size(WindowConfig& window) {
#ifdef ORVEX_TEST_BUILD
    auto text = env_text("ORVEX_TEST_WINDOW_SIZE");
    auto size = text ? parse_window_size(*text) : std::nullopt;
    if (!size) return;
    // Each side is clamped to the window's own limits; for example "2000x500", with limits of 900
    // to 1600 by 600 to 1000, becomes 1600 by 600.
    window.width = std::clamp(size->first, window.min_width, window.max_width);
    window.height = std::clamp(size->second, window.min_height, window.max_height);
#else
    (void)window;
#endif
}

bool automation_requested() { return test_switch("ORVEX_AUTOMATION"); }
bool exit_when_loaded_requested() { return test_switch("ORVEX_BENCH_EXIT_ON_LOAD"); }

}  // namespace orvex
