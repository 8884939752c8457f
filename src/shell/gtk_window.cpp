/*
 * Implements WindowOps over a GtkWindow that may be detached. Each operation fails with "the
 * window is gone" while no window is attached, and otherwise calls the matching GTK function.
 */
#include "shell/gtk_window.h"

#include <cmath>

namespace orvex {

namespace {
const char* const no_window = "the window is gone";
}

Result<bool> GtkWindowOps::is_maximised() {
    if (!window_) return fail(no_window);
    return static_cast<bool>(gtk_window_is_maximized(window_));
}

Status GtkWindowOps::unmaximise() {
    if (!window_) return fail(no_window);
    gtk_window_unmaximize(window_);
    return {};
}

Result<double> GtkWindowOps::scale_factor() {
    if (!window_) return fail(no_window);
    // GTK's scale factor is a whole number, such as 2 on a doubled display.
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Status GtkWindowOps::set_inner_size(double width, double height) {
    if (!window_) return fail(no_window);
    // GTK sizes are in logical pixels already.
    gtk_window_resize(window_, static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    return {};
}

Status GtkWindowOps::show() {
    if (!window_) return fail(no_window);
    gtk_window_present(window_);
    return {};
}

}  // namespace orvex
