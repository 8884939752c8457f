#pragma once
// What the launcher's window rules may ask of a window, kept apart from GTK so
// that the rules are tested with a fake. All calls run on the main thread.
#include "common/result.h"

#include <cstdint>
#include <functional>

namespace orvex {

// The shell reports `resized` for every configure notification of the window,
// whether its size changed or not, and for a window just maximised.
struct WindowEvent {
    enum class Kind { resized, other };
    Kind kind = Kind::other;
    uint32_t width = 0;  // the inner size in physical pixels (resized only)
    uint32_t height = 0;
};

class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual Result<bool> is_maximised() = 0;
    virtual Status unmaximise() = 0;
    virtual Result<double> scale_factor() = 0;
    // Inner size in logical pixels.
    virtual Status set_inner_size(double width, double height) = 0;
    virtual Status show() = 0;
};

// What the shell calls for each event of a window.
using WindowEventHook = std::function<void(WindowOps&, const WindowEvent&)>;

// The windows of the application by label, for the setup step.
class WindowLookup {
public:
    virtual ~WindowLookup() = default;
    // None when no window has that label.
    virtual WindowOps* window(const char* label) = 0;
};

}  // namespace orvex
