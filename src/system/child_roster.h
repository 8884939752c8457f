#pragma once
// The children the launcher still waits for. Each is kept here from its start
// until the moment before it is reaped, so that the launcher, when it ends, can
// end them (and the process groups they lead) first, and so that nothing starts
// once it is ending.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "common/result.h"

namespace orvex {

class ChildRoster {
public:
    // Runs `start_child` (which starts one child and gives its process ID) under
    // the roster's lock and keeps the child. Once the roster is ending nothing is
    // started: the answer is the reason.
    Result<pid_t> start(bool leads_group, const std::function<Result<pid_t>()>& start_child);

    // Called before the child is reaped, while its process ID cannot be reused yet.
    void forget(pid_t pid);

    // SIGKILL to every kept child and to every group one of them leads; from now
    // on nothing starts.
    void end_all();

    // Waits until every kept child has been reaped by its owner, or `limit` has
    // passed. True when none is left.
    bool wait_until_none(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable forgotten_;
    std::map<pid_t, bool> kept_;  // process ID -> leads its own process group
    bool ending_ = false;
};

// The launcher's own roster, used by every child command that ends with it.
ChildRoster& launcher_children();

}  // namespace orvex
