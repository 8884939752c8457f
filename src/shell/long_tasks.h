#pragma once
// Work that lasts as long as a build or a game: each task gets a thread of its
// own under a name, and an exception that escapes it is reported instead of
// ending the launcher. Finished threads are joined as new ones start.
#include "common/result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvex {

class LongTasks {
public:
    LongTasks() = default;
    LongTasks(const LongTasks&) = delete;
    LongTasks& operator=(const LongTasks&) = delete;
    // Waits for every task: only an owner whose tasks end may let go of it.
    ~LongTasks();

    // Runs `task` on a new thread named `name` (the system keeps 15 bytes of it).
    // Fails with the reason when no thread can be started; `task` is then dropped.
    Status start(std::string name, std::function<void()> task);

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void join_ended();

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace orvex
