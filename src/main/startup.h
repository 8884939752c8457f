#pragma once
// The launcher's application configuration and start-up pieces.
#include "shell/shell.h"

#include "common/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvex {

// "windows" only for exactly that word (valid UTF-8, case and blanks counting);
// "linux" for anything else or nothing.
std::string system_word(const char* env_value);

// The init script that tells the page which system it runs on.
std::string os_init_script(std::string_view word);

// The configuration of the shell: the one window "main", the built-in page and
// the scripts it gets before its own.
ShellConfig launcher_config(std::string os_script, bool automation);

// The context is built on a thread of its own with this stack, while the main
// thread waits.
inline constexpr size_t context_stack_size = 8 * 1024 * 1024;

// Runs `build` on that thread. Fails with the sentence to print before exiting:
// the thread could not be created, or the building failed inside it.
Result<ShellConfig> build_on_large_stack(const std::function<ShellConfig()>& build);

// "WIDTHxHEIGHT" in decimal (e.g. "900x600") as a window size, or nothing.
std::optional<std::pair<int, int>> parse_window_size(std::string_view text);

// Test builds only: ORVEX_TEST_WINDOW_SIZE ("900x600") opens the window at that
// size, held within its limits, so that page tests can look at every size.
void apply_test_window_size(WindowConfig& window);

// Test builds only: ORVEX_AUTOMATION=1 lets WebDriver drive the window.
bool automation_requested();
// Test builds only: ORVEX_BENCH_EXIT_ON_LOAD=1 ends the launcher once its page has loaded
// and been drawn.
bool exit_when_loaded_requested();

}  // namespace orvex
