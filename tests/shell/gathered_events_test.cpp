#include "shell/gathered_events.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvex {
namespace {

using Clock = std::chrono::steady_clock;

// A page that answers only when told to, and lines that wait for it.
struct Page {
    struct Sent {
        std::string event, payload;
        std::function<void()> handled;
        Clock::time_point at;
    };
    MainQueue queue;  // drained by hand, as the main loop would
    std::vector<Sent> sent;
    std::string waiting;
    GatheredEvents gathered{queue, [this](const std::string& event, const std::string& payload,
                                          std::function<void()> handled) {
                                sent.push_back({event, payload, std::move(handled), Clock::now()});
                            }};

    void add(const std::string& line) {
        waiting += line;
        gathered.want("log", [this] { return std::exchange(waiting, std::string()); });
    }

    // Runs the main loop until `count` events were sent; false if it waited in vain
    // for `patience_ms` (by default half a minute: a broken pace, not a slow machine).
    bool loop_until_sent(size_t count, guint patience_ms = 30'000) {
        bool gave_up = false;
        const guint guard = g_timeout_add(
            patience_ms, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &gave_up);
        while (sent.size() < count && !gave_up) {
            queue.drain();
            if (sent.size() < count) g_main_context_iteration(nullptr, TRUE);
        }
        if (!gave_up) g_source_remove(guard);
        return !gave_up;
    }
};

TEST(GatheredEvents, OneEventAtATimeCarriesAllThatWaitedAndKeepsItsPace) {
    Page page;
    for (int n = 0; n < 1000; ++n) page.add("a");
    page.queue.drain();
    ASSERT_EQ(page.sent.size(), 1u);
    EXPECT_EQ(page.sent[0].event, "log");
    EXPECT_EQ(page.sent[0].payload, std::string(1000, 'a'));

    // While the page works on it, nothing more is sent, however much comes and
    // however long it takes.
    for (int n = 0; n < 1000; ++n) {
        page.add("b");
        page.queue.drain();
    }
    EXPECT_FALSE(page.loop_until_sent(2, 3 * 100));
    EXPECT_EQ(page.sent.size(), 1u);

    page.sent[0].handled();
    ASSERT_TRUE(page.loop_until_sent(2));
    EXPECT_EQ(page.sent[1].payload, std::string(1000, 'b'));
    EXPECT_GE(page.sent[1].at - page.sent[0].at, std::chrono::milliseconds(100));

    // Handled with nothing waiting: nothing is sent, and the next line starts again.
    page.sent[1].handled();
    page.queue.drain();
    EXPECT_EQ(page.sent.size(), 2u);
    page.add("c");
    ASSERT_TRUE(page.loop_until_sent(3));
    EXPECT_EQ(page.sent[2].payload, "c");
}

TEST(GatheredEvents, WhatWaitsGoesAtOnceBeforeAnOrdinaryEvent) {
    Page page;
    page.add("first");
    page.queue.drain();
    ASSERT_EQ(page.sent.size(), 1u);
    page.add("second");
    page.gathered.send_waiting();  // the page has not answered the first: sent all the same
    ASSERT_EQ(page.sent.size(), 2u);
    EXPECT_EQ(page.sent[1].payload, "second");
    page.gathered.send_waiting();  // nothing waits
    EXPECT_EQ(page.sent.size(), 2u);
    page.sent[0].handled();
    page.sent[1].handled();
    page.queue.drain();
    EXPECT_EQ(page.sent.size(), 2u);
}

TEST(GatheredEvents, NothingIsSentWhenTheLinesWereTakenAlready) {
    Page page;
    page.add("line");
    page.waiting.clear();  // taken with an earlier event
    page.queue.drain();
    EXPECT_TRUE(page.sent.empty());
}

}  // namespace
}  // namespace orvex
