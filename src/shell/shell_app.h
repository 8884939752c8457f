#pragma once
// The application handle that command bodies receive, over the shell: every
// window operation, event and exit is carried to the main loop in call order.
#include "common/app.h"
#include "shell/runtime.h"
#include "shell/shell.h"

namespace orvex {

class ShellApp : public App {
public:
    ShellApp(Shell& shell, Runtime& runtime, std::shared_ptr<Running> running, std::filesystem::path resources)
        : shell_(shell), runtime_(runtime), running_(std::move(running)), resources_(std::move(resources)) {}

    std::filesystem::path resource_dir() const override { return resources_; }
    std::shared_ptr<Running> running() const override { return running_; }
    void emit(const std::string& event, std::string payload_json) override;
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
};

}  // namespace orvex
