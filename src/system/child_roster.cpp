#include "system/child_roster.h"

#include <signal.h>

namespace orvex {

Result<pid_t> ChildRoster::start(bool leads_group, const std::function<Result<pid_t>()>& start_child) {
    std::lock_guard lock(mutex_);
    if (ending_) return fail("the launcher is ending");
    auto pid = start_child();
    if (pid) kept_[*pid] = leads_group;
    return pid;
}

void ChildRoster::forget(pid_t pid) {
    std::lock_guard lock(mutex_);
    if (kept_.erase(pid)) forgotten_.notify_all();
}

void ChildRoster::end_all() {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (const auto& [pid, leads_group] : kept_) {
        // Every kept child is still unreaped, so neither number can belong to
        // anyone else yet.
        if (leads_group) ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

bool ChildRoster::wait_until_none(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return forgotten_.wait_for(lock, limit, [this] { return kept_.empty(); });
}

ChildRoster& launcher_children() {
    // Never destroyed: threads that outlive main may still reap their children.
    static ChildRoster* roster = new ChildRoster();
    return *roster;
}

}  // namespace orvex
