/*
 * Runs each task on its own named thread. The thread is stored with a shared flag that it sets
 * once its task has returned, and start() first joins the threads whose flag is set. The
 * destructor joins every remaining thread while holding the mutex.
 */
#include "shell/long_tasks.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>

namespace orvex {

namespace {

void report(const std::string& name, const char* what) {
    std::fprintf(stderr, "orvex: the %s thread failed: %s\n", name.c_str(), what);
}

void run_named(const std::string& name, const std::function<void()>& task) {
    // Linux refuses thread names longer than 15 bytes, so the name is cut to fit rather than being
    // lost.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
        task();
    } catch (const std::exception& fault) {
        report(name, fault.what());
    } catch (...) {
        report(name, "an unknown exception");
    }
}

}  // namespace

LongTasks::~LongTasks() {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) entry.thread.join();
}

Status LongTasks::start(std::string name, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    join_ended();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // Reserving first means push_back cannot throw once the thread exists, because a std::thread
    // destroyed while joinable ends the process.
    entries_.reserve(entries_.size() + 1);  // a started thread always finds its place
    try {
        std::thread thread([name = std::move(name), task = std::move(task), ended] {
            run_named(name, task);
            *ended = true;
        });
        entries_.push_back({std::move(thread), std::move(ended)});
    } catch (const std::system_error& fault) {
        return fail(fault.what());
    }
    return {};
}

// A thread that has said it ended has only its return left: the join is short.
void LongTasks::join_ended() {
    std::erase_if(entries_, [](Entry& entry) {
        if (!*entry.ended) return false;
        entry.thread.join();
        return true;
    });
}

}  // namespace orvex
