#pragma once
// The application handle that command bodies receive, over the shell: every
// window operation, event and exit is carried to the main loop in call order.
#include "common/app.h"
#include "shell/gathered_events.h"
#include "shell/runtime.h"
#include "shell/shell.h"

namespace orvex {

class ShellApp : public App {
public:
    ShellApp(Shell& shell, Runtime& runtime, std::shared_ptr<Running> running, std::filesystem::path resources);

    std::filesystem::path resource_dir() const override { return resources_; }
    std::shared_ptr<Running> running() const override { return running_; }
    void emit(const std::string& event, std::string payload_json) override;
    void emit_gathered(const std::string& event, std::function<std::string()> take) override;
    void show_window() override;
    void hide_window() override;
    void minimise_window() override;
    std::optional<std::string> choose_folder(const std::string& title) override;
    Status start_thread(std::string name, std::function<void()> task) override;
    void exit(int code) override;

private:
    Shell& shell_;
    Runtime& runtime_;
    std::shared_ptr<Running> running_;
    std::filesystem::path resources_;
    GatheredEvents gathered_;
};

}  // namespace orvex
