/*
 * Keeps the main window within its size rules on each resize event. Also decides whether the
 * window is shown at start, which it is not when the saved state asks to open straight into a game
 * whose executable exists.
 */
#include "main/window_rules.h"

#include "common/file_tests.h"
#include "ready/built_game.h"
#include "ready/state_files.h"

#include <algorithm>

namespace orvex {

namespace {
constexpr double max_width = 1600, max_height = 1000;
// Half a pixel of slack so that rounding of a scaled size does not trigger a cut.
constexpr double cut_width = 1600.5, cut_height = 1000.5;
}  // namespace

void cap_window_size(WindowOps& window, const WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::resized) return;
    auto maximised = window.is_maximised();
    if (maximised && *maximised) {
        (void)window.unmaximise();
        return;
    }
    auto scale = window.scale_factor();
    double factor = scale ? *scale : 1.0;
    // Dividing by the scale factor turns event sizes into logical pixels: 3400 wide at scale 2 is
    // 1700, which is above the cut, so the width is set to 1600.
    double width = static_cast<double>(event.width) / factor;
    double height = static_cast<double>(event.height) / factor;
    if (width > cut_width || height > cut_height)
        (void)window.set_inner_size(std::min(width, max_width), std::min(height, max_height));
}

bool straight_to_game_ready(const std::optional<State>& saved) {
    if (!saved || !saved->straightToGame) return false;
    return is_file(game_executable_path(saved->install));
}

bool straight_to_game_ready() { return straight_to_game_ready(read_state_file()); }

void show_main_window(WindowLookup& windows, bool straight_to_game) {
    if (straight_to_game) return;
    if (WindowOps* main = windows.window("main")) (void)main->show();
}

}  // namespace orvex
