#pragma once
// Views of the events a FakeApp recorded.
#include "support/fake_app.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex::testing {

using EventList = std::vector<std::pair<std::string, std::string>>;

inline EventList event_list(const FakeApp& app) {
    EventList all;
    for (const auto& event : app.events()) all.emplace_back(event.name, event.payload);
    return all;
}

// The lines the build-log events carried, in order.
inline std::vector<std::string> log_lines(const FakeApp& app) {
    std::vector<std::string> lines;
    for (const auto& event : app.events()) {
        if (event.name != "build-log") continue;
        for (const auto& line : nlohmann::json::parse(event.payload)) lines.push_back(line.get<std::string>());
    }
    return lines;
}

inline size_t count_events(const FakeApp& app, const std::string& name) {
    size_t count = 0;
    for (const auto& event : app.events()) count += event.name == name;
    return count;
}

// Waits until `count` events called `name` have arrived. The limit only keeps a
// broken build from hanging the test run; nothing is timed.
inline bool wait_for_events(const FakeApp& app, const std::string& name, size_t count = 1) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (count_events(app, name) < count) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace orvex::testing
