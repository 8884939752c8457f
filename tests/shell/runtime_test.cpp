/*
 * Exercises Runtime through its tests. block_on hands back a value, Result or Status and turns a
 * thrown exception into an error text. spawn queues tasks and shutdown closes the main queue
 * within a time limit. start_thread runs named long tasks, and run_blocking uses a process-wide
 * runtime.
 */
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace orvex {
namespace {

TEST(Runtime, BlockingWorkGivesItsValue) {
    Runtime runtime;
    auto number = runtime.block_on([] { return 42; });
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(*number, 42);

    // A Result stays a Result, its error included.
    auto failed = runtime.block_on([]() -> Result<int> { return fail("no disk"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "no disk");

    bool ran = false;
    // Work returning void comes back as a Status, and block_on waits for it, so ran is already set
    // when done is checked.
    Status done = runtime.block_on([&] { ran = true; });
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(ran);
}

TEST(Runtime, ThrownExceptionBecomesTheTaskDescription) {
    Runtime runtime;
    auto failed = runtime.block_on([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(failed.ok());
    // Only the two ends of the text are fixed, so only they are checked.
    EXPECT_TRUE(failed.error().starts_with("background task ")) << failed.error();
    EXPECT_TRUE(failed.error().ends_with(" failed: boom")) << failed.error();

    // Throwing a value that is not an exception still gives an error, with fixed wording in place
    // of a message.
    Status odd = runtime.block_on([] { throw 7; });
    ASSERT_FALSE(odd.ok());
    EXPECT_TRUE(odd.error().ends_with(" failed: an unknown exception")) << odd.error();
}

TEST(Runtime, TasksWaitingOnBlockingWorkDoNotStarveEachOther) {
    Runtime runtime(2, 4);
    constexpr int tasks = 16;
    std::atomic<int> finished{0};
    std::promise<void> all;
    // Sixteen tasks on two workers, each waiting for its blocking work: all finish.
    for (int i = 0; i < tasks; ++i)
        runtime.spawn([&] {
            auto value = runtime.block_on([] { return 1; });
            // Only the task whose increment reaches sixteen fulfils the promise, so set_value runs
            // once.
            if (value.ok() && ++finished == tasks) all.set_value();
        });
    all.get_future().wait();
    EXPECT_EQ(finished.load(), tasks);
    EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10)));
}

TEST(Runtime, ExceptionEscapingATaskDoesNotEndTheProcess) {
    Runtime runtime;
    std::promise<void> later;
    // The first task's exception must not stop the second, and the wait returns only after the
    // second has run.
    runtime.spawn([] { throw std::runtime_error("lost"); });
    runtime.spawn([&] { later.set_value(); });
    later.get_future().wait();
    EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10)));
}

TEST(Runtime, AfterShutdownNothingRunsAndBlockingWorkFails) {
    Runtime runtime;
    int posted = 0;
    runtime.main_queue().post([&] { ++posted; });
    EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10)));
    // Shutdown closes the main queue and drops the task posted before it, so draining afterwards
    // runs nothing.
    EXPECT_TRUE(runtime.main_queue().closed());
    runtime.main_queue().drain();
    EXPECT_EQ(posted, 0);
    auto late = runtime.block_on([] { return 1; });
    ASSERT_FALSE(late.ok());
    EXPECT_TRUE(late.error().ends_with(" failed: the launcher is shutting down")) << late.error();
}

TEST(Runtime, ShutdownGivesUpOnATaskThatDoesNotEnd) {
    auto* runtime = new Runtime();  // left behind on purpose: its thread may still run
    auto started = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    auto running = started->get_future();
    runtime->spawn([started, released] {
        started->set_value();
        released.wait();
    });
    running.wait();
    // The task waits for release, so the 50 ms limit runs out and shutdown returns false;
    // releasing afterwards lets the thread end, and the runtime is never deleted.
    EXPECT_FALSE(runtime->shutdown(std::chrono::milliseconds(50)));
    release->set_value();
}

TEST(Runtime, LongTasksRunUnderTheirNameAndSurviveExceptions) {
    Runtime runtime;
    // A thread that throws still reports ok from start_thread, and the process carries on to the
    // next.
    ASSERT_TRUE(runtime.start_thread("orvex-throws", [] { throw std::runtime_error("lost"); }).ok());
    ASSERT_TRUE(runtime.start_thread("orvex-odd", [] { throw 7; }).ok());
    std::promise<std::string> seen;
    ASSERT_TRUE(runtime
                    .start_thread("orvex-a-name-longer-than-fifteen",
                                  [&] {
                                      char name[16] = {};
                                      pthread_getname_np(pthread_self(), name, sizeof name);
                                      seen.set_value(name);
                                  })
                    .ok());
    // Thread names hold 15 characters plus the terminator, so the name is cut to its first 15.
    EXPECT_EQ(seen.get_future().get(), "orvex-a-name-lo");
}

TEST(Runtime, RunBlockingUsesTheProcessRuntime) {
    auto value = run_blocking([] { return std::string("pool"); });
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, "pool");
}

}  // namespace
}  // namespace orvex
