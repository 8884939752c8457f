#pragma once
// The asynchronous runtime: worker threads for detached tasks, a pool for
// blocking work that tasks wait for, threads of their own for long tasks (a
// build, a game watch), and the queue back to the main loop.
// Nothing here knows of GTK; the shell wires the main queue to its loop.
#include "common/result.h"
#include "shell/long_tasks.h"
#include "shell/main_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvex {

namespace detail {
// The result type of blocking work: T gives Result<T>, Result<T> stays, void gives Status.
template <class T>
struct BlockingResult {
    using type = Result<T>;
};
template <class T>
struct BlockingResult<Result<T>> {
    using type = Result<T>;
};
template <>
struct BlockingResult<void> {
    using type = Status;
};
}  // namespace detail

// Threads started on demand, up to a limit, each running queued jobs in turn.
class ThreadPool {
public:
    ThreadPool(std::string thread_name, size_t max_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // False when the pool is shutting down and the job was not taken.
    bool submit(std::function<void()> job);

    // Takes no more jobs and drops queued ones; waits up to `limit` for the
    // running ones. True when every thread has ended and been joined.
    bool shutdown(std::chrono::milliseconds limit);

private:
    void run();

    std::string name_;
    size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    size_t live_ = 0;
    bool stopping_ = false;
};

class Runtime {
public:
    Runtime(size_t max_workers = 32, size_t max_blocking = 128);

    // The process's runtime (never destroyed: detached work may outlive main).
    static Runtime& global();

    // A detached task on a worker; nobody waits for it. An exception that
    // escapes it is reported on the error stream.
    void spawn(std::function<void()> task);

    // A long task on a thread of its own named `name`; an exception that escapes
    // it is reported on the error stream. Fails when no thread can be started.
    // Long tasks are not waited for at shutdown: the process ends under them.
    Status start_thread(std::string name, std::function<void()> task);

    // Runs `work` on the blocking pool and waits for it. A thrown exception, or
    // a pool that no longer runs, becomes an error carrying the description of
    // the failed task. A `work` that returns a Result gives that Result.
    template <class F>
    auto block_on(F&& work);

    MainQueue& main_queue() { return main_; }

    // Ends the runtime after the main loop: the main queue closes, queued tasks
    // are dropped, and running ones get `limit` to finish. True when every thread
    // was joined.
    bool shutdown(std::chrono::milliseconds limit);

private:
    std::string describe(uint64_t task, const std::string& what) const;

    MainQueue main_;
    ThreadPool workers_;
    ThreadPool blocking_;
    LongTasks long_tasks_;
    std::atomic<uint64_t> next_task_{1};

};

// What an asynchronous body calls to run its blocking work on the pool.
template <class F>
auto run_blocking(F&& work) {
    return Runtime::global().block_on(std::forward<F>(work));
}

template <class F>
auto Runtime::block_on(F&& work) {
    using Raw = std::invoke_result_t<std::decay_t<F>>;
    using Out = typename detail::BlockingResult<Raw>::type;
    const uint64_t task = next_task_++;
    auto promise = std::make_shared<std::promise<Out>>();
    auto future = promise->get_future();
    bool taken = blocking_.submit([this, task, promise, work = std::forward<F>(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Raw>) {
                work();
                promise->set_value(Out{});
            } else {
                promise->set_value(Out(work()));
            }
        } catch (const std::exception& e) {
            promise->set_value(Out(fail(describe(task, e.what()))));
        } catch (...) {
            promise->set_value(Out(fail(describe(task, "an unknown exception"))));
        }
    });
    if (!taken) return Out(fail(describe(task, "the launcher is shutting down")));
    return future.get();
}

}  // namespace orvex
