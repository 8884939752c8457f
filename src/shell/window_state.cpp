#include "shell/window_state.h"

namespace orvex {

namespace {

// The window as the change leaves it: maximised or not as the change says,
// everything else asked of the window itself.
class ChangedWindow : public WindowOps {
public:
    ChangedWindow(WindowOps& window, bool maximised) : window_(window), maximised_(maximised) {}
    Result<bool> is_maximised() override { return maximised_; }
    Status unmaximise() override { return window_.unmaximise(); }
    Result<double> scale_factor() override { return window_.scale_factor(); }
    Status set_inner_size(double width, double height) override { return window_.set_inner_size(width, height); }
    Status show() override { return window_.show(); }

private:
    WindowOps& window_;
    bool maximised_;
};

}  // namespace

void report_state_change(WindowOps& window, const WindowStateChange& change, const WindowEventHook& hook) {
    if (!hook || !change.maximised_changed || !change.maximised) return;
    ChangedWindow changed(window, change.maximised);
    hook(changed, WindowEvent{WindowEvent::Kind::resized, change.width, change.height});
}

}  // namespace orvex
