/*
 * A mutex-guarded FIFO of jobs for the main loop, with a waker. wake_pending_ is set when the
 * waker is called and cleared only when drain finds the queue empty, so the waker runs at most
 * once per drain cycle.
 */
#include "shell/main_queue.h"

#include <utility>

namespace orvex {

void MainQueue::set_waker(std::function<void()> waker) {
    std::function<void()> wake_now;
    {
        std::lock_guard lock(mutex_);
        waker_ = std::move(waker);
        // Jobs posted before any waker was installed are woken for here.
        if (!jobs_.empty() && !wake_pending_ && waker_) {
            wake_pending_ = true;
            wake_now = waker_;
        }
    }
    // Called outside the lock, so a waker that posts or drains right away does not deadlock.
    if (wake_now) wake_now();
}

bool MainQueue::post(Job job) {
    std::function<void()> wake_now;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        jobs_.push_back(std::move(job));
        if (!wake_pending_ && waker_) {
            wake_pending_ = true;
            wake_now = waker_;
        }
    }
    if (wake_now) wake_now();
    return true;
}

void MainQueue::drain() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                wake_pending_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the lock released, so a job may post more jobs; they run in this same drain.
        job();
    }
}

void MainQueue::close() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // The jobs are destroyed only when `dropped` leaves scope after the lock is released, so
        // their destructors may call post without deadlock.
        dropped.swap(jobs_);
        waker_ = nullptr;
    }
}

bool MainQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace orvex
