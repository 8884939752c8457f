#pragma once
// Work carried over to the main loop from any thread, run there in the order it
// was posted. The shell installs a waker that schedules a drain on its loop; posts
// made before the loop runs wait for it, posts made after close() are dropped.
#include <deque>
#include <functional>
#include <mutex>

namespace orvex {

class MainQueue {
public:
    using Job = std::function<void()>;

    // `waker` is called (on the posting thread) whenever the queue goes from empty
    // to not empty; it must arrange for drain() to run on the main thread.
    void set_waker(std::function<void()> waker);

    // False when the queue is closed and the job was dropped.
    bool post(Job job);

    // Runs every job posted so far, in order, on the calling (main) thread.
    void drain();

    // After the loop has ended: drops what is queued and refuses new posts.
    void close();
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    std::function<void()> waker_;
    bool wake_pending_ = false;
    bool closed_ = false;
};

}  // namespace orvex
