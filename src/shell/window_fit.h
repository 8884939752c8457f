#pragma once
// Where the window opens, how large, and how far its page is zoomed, so that the
// window keeps within the part of the monitor that panels leave free, grows with
// the desktop's text size, and the page still has its least size to lay out in,
// zoomed out where the window cannot give it that much room.
// Plain arithmetic, apart from GTK, so that every screen can be tried in tests.

namespace orvex {

struct ScreenRect {
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The window's sizes in logical pixels, as configured.
struct WindowSizes {
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    int max_width = 0, max_height = 0;
};

struct WindowFit {
    ScreenRect frame;   // the window's place and inner size, logical pixels
    // The least size the window manager is told: the configured one, lowered to
    // the work area where that is smaller, so the window is kept inside it.
    int min_width = 0, min_height = 0;
    double zoom = 1.0;  // the page's zoom on top of the one the text scale gives
    bool operator==(const WindowFit&) const = default;
};

// `workarea` is the monitor less its panels; `text_scale` the desktop's text
// size against the usual (1 when none is set; the page is zoomed by it). The
// window grows by a text scale above 1, keeps within its maximum, never below
// its minimum unless the work area is smaller still, and never beyond the work
// area; it is centred there. The zoom is lowered only as far as the page needs
// to lay out in at least the configured minimum size in CSS pixels.
WindowFit fit_window(const WindowSizes& sizes, const ScreenRect& workarea, double text_scale);

}  // namespace orvex
