#pragma once
// The window rules' view of a GTK window.
#include "shell/window_ops.h"

#include <gtk/gtk.h>

namespace orvex {

class GtkWindowOps : public WindowOps {
public:
    void attach(GtkWindow* window) { window_ = window; }
    GtkWindow* window() const { return window_; }

    Result<bool> is_maximised() override;
    Status unmaximise() override;
    Result<double> scale_factor() override;
    Status set_inner_size(double width, double height) override;
    Status show() override;

private:
    GtkWindow* window_ = nullptr;
};

}  // namespace orvex
