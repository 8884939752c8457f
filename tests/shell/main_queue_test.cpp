/*
 * Tests the queue that carries jobs from any thread to the main loop. post adds a job and calls
 * the waker once per batch of waiting jobs, not per job. drain runs the jobs in order on the
 * caller's thread, and close discards what waits and refuses more.
 */
#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvex {
namespace {

TEST(MainQueue, RunsJobsInPostingOrderAndWakesOncePerBatch) {
    MainQueue queue;
    int wakes = 0;
    queue.set_waker([&] { ++wakes; });
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(queue.post([&ran, i] { ran.push_back(i); }));
    EXPECT_EQ(wakes, 1);
    queue.drain();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    queue.post([] {});
    EXPECT_EQ(wakes, 2);
}

// A job posted before set_waker is kept. Setting the waker wakes at once for it, yet nothing runs
// until drain.
TEST(MainQueue, JobsPostedBeforeTheLoopWaitForIt) {
    MainQueue queue;
    int ran = 0;
    queue.post([&] { ++ran; });
    int wakes = 0;
    queue.set_waker([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(ran, 0);
    queue.drain();
    EXPECT_EQ(ran, 1);
}

// drain keeps taking jobs until none is left, so a job posted from inside a job runs in the same
// call and needs no new wake.
TEST(MainQueue, JobPostedWhileDrainingRunsInTheSameDrain) {
    MainQueue queue;
    int wakes = 0;
    queue.set_waker([&] { ++wakes; });
    std::vector<int> ran;
    queue.post([&] {
        ran.push_back(1);
        queue.post([&] { ran.push_back(2); });
    });
    queue.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(wakes, 1);
}

// close discards jobs already queued, and post reports the refusal by returning false.
TEST(MainQueue, ClosedQueueDropsAndRefuses) {
    MainQueue queue;
    int ran = 0;
    queue.post([&] { ++ran; });
    queue.close();
    EXPECT_TRUE(queue.closed());
    EXPECT_FALSE(queue.post([&] { ++ran; }));
    queue.drain();
    EXPECT_EQ(ran, 0);
}

// Four threads post 200 jobs each. Their jobs may interleave, but each thread's own jobs must come
// out in order 0 to 199.
TEST(MainQueue, OrderOfEachThreadIsKept) {
    MainQueue queue;
    std::vector<std::pair<int, int>> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) queue.post([&ran, t, i] { ran.emplace_back(t, i); });
        });
    for (auto& thread : threads) thread.join();
    queue.drain();
    ASSERT_EQ(ran.size(), 800u);
    std::vector<int> next(4, 0);
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

}  // namespace
}  // namespace orvex
