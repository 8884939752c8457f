#pragma once
// What the desktop tells about the place a window opens in: the work area of
// the monitor it opens on (the monitor less its panels) and the desktop's text
// scale. Read once, when the window is made.
#include "shell/window_fit.h"

#include <gdk/gdk.h>

#include <optional>

namespace orvex {

// The work area of the monitor under the pointer (GTK centres a new window on
// that one), else of the primary or the first monitor; none without a monitor.
std::optional<ScreenRect> opening_workarea(GdkDisplay* display);

// The desktop's text size against the usual 96 dots per inch, as the screen's
// resolution gives it (GDK_DPI_SCALE, or the X resources' DPI set by a desktop's
// text scaling); 1 when the screen does not say.
double desktop_text_scale(GdkScreen* screen);

}  // namespace orvex
