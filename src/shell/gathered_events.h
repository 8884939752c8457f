#pragma once
// Events that may be raised far faster than the page can take them. Their
// producers gather what is waiting; the page gets it in one event at a bounded
// pace: no more often than every 100 ms and only once it has handled the one
// before, so nothing piles up between a busy thread and the page.
#include "shell/main_queue.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvex {

class GatheredEvents {
public:
    // Gathers what waits into one JSON payload; empty when nothing waits.
    using Take = std::function<std::string()>;
    // Sends one event to the page; `handled` runs on the main loop once the page
    // has handled it (or can no longer).
    using Send = std::function<void(const std::string& event, const std::string& payload, std::function<void()> handled)>;

    GatheredEvents(MainQueue& queue, Send send);
    ~GatheredEvents();
    GatheredEvents(const GatheredEvents&) = delete;
    GatheredEvents& operator=(const GatheredEvents&) = delete;

    // Any thread: something waits for `event`, to be gathered by `take`.
    void want(const std::string& event, Take take);

    // Main loop only: sends what waits at once, whatever the pace, so that an
    // ordinary event sent next comes after it.
    void send_waiting();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvex
