#pragma once
// A change of the window's state (maximised, minimised...) turned into what the
// window rules see. GTK updates its own idea of the state only after the
// handlers of the change have run, so the rules are shown the window as the
// change leaves it.
#include "shell/window_ops.h"

#include <cstdint>

namespace orvex {

struct WindowStateChange {
    bool maximised_changed = false;
    bool maximised = false;  // the new state
    uint32_t width = 0;      // the inner size in physical pixels
    uint32_t height = 0;
};

// A window that has just been maximised may keep its size, so no resize would
// reach the rules: it is reported to them as one.
void report_state_change(WindowOps& window, const WindowStateChange& change, const WindowEventHook& hook);

}  // namespace orvex
