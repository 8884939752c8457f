#pragma once
// The one shared build record. Start-up creates it; commands reach it through
// the application handle; the build thread keeps a reference for its whole run.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>

#include "common/unique_fd.h"

namespace orvex {

struct Running {
    // The build tool's process while it runs. Its output pipes belong to the
    // tool runner; only the process ID stays here. Reached only under the lock.
    std::mutex child_lock;
    std::optional<pid_t> child;

    // The build's lock on its install folder (build_lock.h): taken by the start of
    // a build, given up by the build thread at its end, lent to every tool between.
    UniqueFd folder_lock;
    // The install folder of the build that runs or ran last, as the page gave it.
    // Set by the start of a build; written and read on the main thread only.
    std::string install;

    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};

    std::optional<pid_t> child_pid() {
        std::lock_guard lock(child_lock);
        return child;
    }
};

}  // namespace orvex
