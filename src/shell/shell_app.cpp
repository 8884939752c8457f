#include "shell/shell_app.h"

namespace orvex {

void ShellApp::emit(const std::string& event, std::string payload_json) {
    runtime_.main_queue().post(
        [this, event, payload = std::move(payload_json)] { shell_.emit(event, payload); });
}

void ShellApp::show_window() {
    runtime_.main_queue().post([this] { shell_.show_window(); });
}

void ShellApp::hide_window() {
    runtime_.main_queue().post([this] { shell_.hide_window(); });
}

void ShellApp::minimise_window() {
    runtime_.main_queue().post([this] { shell_.minimise_window(); });
}

Status ShellApp::start_thread(std::string name, std::function<void()> task) {
    return runtime_.start_thread(std::move(name), std::move(task));
}

void ShellApp::exit(int code) {
    runtime_.main_queue().post([this, code] { shell_.exit(code); });
}

}  // namespace orvex
