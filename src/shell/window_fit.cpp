#include "shell/window_fit.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// The least length within the room there is (none known: no limit).
int least_within(int least, int room) { return room > 0 ? std::min(least, room) : least; }

// The wanted length grown by the text scale, within the maximum and the room
// there is, never below the least (which the room already bounds).
int fitted_length(int wanted, double growth, int least, int most, int room) {
    int grown = static_cast<int>(std::lround(wanted * growth));
    int upper = std::min(most > 0 ? most : grown, room > 0 ? room : grown);
    return std::max(std::min(grown, upper), least);
}

// The start that centres `length` in the room, or the room's start when none is known.
int centred(int start, int room, int length) { return start + std::max(0, (room - length) / 2); }

// The zoom at which `length` logical pixels hold `least` CSS pixels: 1 when they
// do already, else taken down to the thousandth below so that the page's own
// rounding cannot leave it a pixel short.
double zoom_for(int length, int least, double text_scale) {
    double room = least > 0 ? length / (least * text_scale) : 1.0;
    return room >= 1.0 ? 1.0 : std::floor(room * 1000.0 - 1e-6) / 1000.0;
}

}  // namespace

WindowFit fit_window(const WindowSizes& sizes, const ScreenRect& workarea, double text_scale) {
    if (!std::isfinite(text_scale) || text_scale <= 0) text_scale = 1.0;
    // A smaller text than usual leaves the window as it is.
    double growth = std::max(text_scale, 1.0);
    WindowFit fit;
    fit.min_width = least_within(sizes.min_width, workarea.width);
    fit.min_height = least_within(sizes.min_height, workarea.height);
    fit.frame.width = fitted_length(sizes.width, growth, fit.min_width, sizes.max_width, workarea.width);
    fit.frame.height = fitted_length(sizes.height, growth, fit.min_height, sizes.max_height, workarea.height);
    fit.frame.x = centred(workarea.x, workarea.width, fit.frame.width);
    fit.frame.y = centred(workarea.y, workarea.height, fit.frame.height);
    fit.zoom = std::min({1.0, zoom_for(fit.frame.width, sizes.min_width, text_scale),
                         zoom_for(fit.frame.height, sizes.min_height, text_scale)});
    return fit;
}

}  // namespace orvex
