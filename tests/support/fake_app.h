#pragma once
// A recording stand-in for the application handle.
#include "buildrun/running.h"
#include "common/app.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex::testing {

class FakeApp : public App {
public:
    struct Event {
        std::string name;
        std::string payload;
    };

    std::filesystem::path resources;
    std::shared_ptr<Running> shared_running = std::make_shared<Running>();
    // Called on the emitting thread after each event is recorded; set it before
    // anything emits.
    std::function<void(const std::string& event, const std::string& payload_json)> on_emit;
    // When set, no thread can be started and start_thread fails with this.
    std::optional<std::string> thread_failure;

    // Threads started through it end before it goes.
    ~FakeApp() override {
        for (auto& thread : threads_) thread.join();
    }

    std::filesystem::path resource_dir() const override { return resources; }
    std::shared_ptr<Running> running() const override { return shared_running; }

    void emit(const std::string& event, std::string payload_json) override {
        if (event == "build-events") {
            // The page handles a delivery's events one by one, in order.
            for (const auto& entry : nlohmann::ordered_json::parse(payload_json))
                emit(entry.at(0).get<std::string>(), entry.at(1).dump());
            return;
        }
        {
            std::lock_guard lock(mutex_);
            events_.push_back({event, payload_json});
        }
        if (on_emit) on_emit(event, payload_json);
    }
    // A page that keeps up: what waits is taken at once.
    void emit_gathered(const std::string& event, std::function<std::string()> take) override {
        std::string payload = take();
        if (!payload.empty()) emit(event, std::move(payload));
    }
    void show_window() override { record("show"); }
    void hide_window() override { record("hide"); }
    void minimise_window() override { record("minimise"); }
    // The folder the scripted player picks (none: cancels); the titles asked are kept.
    std::optional<std::string> folder_choice;
    std::optional<std::string> choose_folder(const std::string& title) override {
        std::lock_guard lock(mutex_);
        window_calls_.push_back("choose folder: " + title);
        return folder_choice;
    }
    Status start_thread(std::string name, std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        thread_names_.push_back(name);
        if (thread_failure) return fail(*thread_failure);
        threads_.emplace_back(std::move(task));
        return {};
    }
    void exit(int code) override {
        std::lock_guard lock(mutex_);
        exit_code_ = code;
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> window_calls() const {
        std::lock_guard lock(mutex_);
        return window_calls_;
    }
    std::vector<std::string> thread_names() const {
        std::lock_guard lock(mutex_);
        return thread_names_;
    }
    std::optional<int> exit_code() const {
        std::lock_guard lock(mutex_);
        return exit_code_;
    }

private:
    void record(const char* what) {
        std::lock_guard lock(mutex_);
        window_calls_.push_back(what);
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<std::string> window_calls_;
    std::vector<std::string> thread_names_;
    std::vector<std::thread> threads_;
    std::optional<int> exit_code_;
};

}  // namespace orvex::testing
