/*
 * Implements the thread pools and the runtime that owns them. A ThreadPool keeps a queue of jobs
 * under one mutex, starts threads lazily up to its limit, and counts idle and live threads so
 * submit knows when to grow and shutdown knows when every thread has left its loop. Runtime runs
 * detached tasks on the worker pool, blocking work on the second pool, and long tasks on their own
 * threads; its shutdown closes the main queue and shares one deadline between the two pools.
 */
#include "shell/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>

namespace orvex {

ThreadPool::ThreadPool(std::string thread_name, size_t max_threads)
    : name_(std::move(thread_name)), max_threads_(max_threads) {}

// Threads refer to the pool: it waits for them however long they take.
ThreadPool::~ThreadPool() { shutdown(std::chrono::hours(24)); }

bool ThreadPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    // Jobs may wait on each other's results, so a queued job never waits for a
    // busy thread while the pool may still grow.
    if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
        // Counted as live before the thread runs, so a shutdown that comes first still waits for
        // it.
        ++live_;
        threads_.emplace_back([this] { run(); });
    } else {
        wake_.notify_one();
    }
    return true;
}

void ThreadPool::run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        // A thread counts as idle only while it waits, which is what submit compares against the
        // queue length.
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        // Once stopping, a thread leaves even if jobs remain; shutdown has cleared them anyway.
        if (stopping_) break;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        // The job and what it captured are destroyed before the lock is taken again, so their
        // destructors never run under the pool's mutex.
        job = nullptr;
        lock.lock();
    }
    --live_;
    ended_.notify_all();
}

bool ThreadPool::shutdown(std::chrono::milliseconds limit) {
    std::vector<std::thread> threads;
    bool all_ended;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        wake_.notify_all();
        // Waits on the live count, not on joins, because threads end their loop while still
        // holding the lock at the end of run.
        all_ended = ended_.wait_for(lock, limit, [this] { return live_ == 0; });
        // The threads are taken out under the lock and joined or detached outside it, since a
        // joined thread still needs the mutex to finish run.
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        if (all_ended)
            thread.join();
        else
            thread.detach();
    }
    return all_ended;
}

Runtime::Runtime(size_t max_workers, size_t max_blocking)
    : workers_("orvex-worker", max_workers), blocking_("orvex-blocking", max_blocking) {}

Runtime& Runtime::global() {
    // Allocated and never freed, so no destructor waits on pool threads at process exit.
    static Runtime* runtime = new Runtime();
    return *runtime;
}

void Runtime::spawn(std::function<void()> task) {
    const uint64_t id = next_task_++;
    workers_.submit([this, id, task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            // The task's number from next_task_ ties the report to the task, e.g. "background task
            // 7 failed: ...".
            std::fprintf(stderr, "orvex: %s\n", describe(id, e.what()).c_str());
        } catch (...) {
            std::fprintf(stderr, "orvex: %s\n", describe(id, "an unknown exception").c_str());
        }
    });
}

Status Runtime::start_thread(std::string name, std::function<void()> task) {
    return long_tasks_.start(std::move(name), std::move(task));
}

std::string Runtime::describe(uint64_t task, const std::string& what) const {
    return "background task " + std::to_string(task) + " failed: " + what;
}

bool Runtime::shutdown(std::chrono::milliseconds limit) {
    main_.close();
    auto deadline = std::chrono::steady_clock::now() + limit;
    // One deadline covers both pools: with a limit of 500 ms and workers taking 300 ms, the
    // blocking pool gets the 200 ms left, and never less than zero.
    bool workers = workers_.shutdown(limit);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    bool blocking = blocking_.shutdown(std::max(left, std::chrono::milliseconds(0)));
    return workers && blocking;
}

}  // namespace orvex
