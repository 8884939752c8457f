/*
 * Picks the monitor a new window opens on and reports its work area. It tries the monitor under
 * the pointer, then the primary monitor, then the first one. It also turns the screen's resolution
 * into a text scale.
 */
#include "shell/opening_screen.h"

namespace orvex {

namespace {

GdkMonitor* pointer_monitor(GdkDisplay* display) {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return nullptr;
    int x = 0, y = 0;
    // The position is in the display's global coordinates, the same ones
    // gdk_display_get_monitor_at_point takes.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return gdk_display_get_monitor_at_point(display, x, y);
}

}  // namespace

std::optional<ScreenRect> opening_workarea(GdkDisplay* display) {
    if (!display) return std::nullopt;
    GdkMonitor* monitor = pointer_monitor(display);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // A monitor that reports an empty work area counts as no monitor.
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return ScreenRect{area.x, area.y, area.width, area.height};
}

double desktop_text_scale(GdkScreen* screen) {
    constexpr double usual_dpi = 96.0;
    double dpi = screen ? gdk_screen_get_resolution(screen) : -1.0;
    // Example: 144 DPI gives 1.5; GDK reports -1 when no resolution is set, which gives 1.
    return dpi > 0 ? dpi / usual_dpi : 1.0;
}

}  // namespace orvex
