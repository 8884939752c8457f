#pragma once
// The build-log lines on their way to the page. A tool can print far faster than
// the page can show, so the lines wait here, cut to `log_line_limit`, and the
// page takes them in one event at its own pace. When more wait than one event
// carries, the oldest give way and the event opens with a line telling how many
// the page did not get; the build log file still has every line.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace orvex {

class LogFeed {
public:
    // At most this much line text waits at a time (each line counting one byte
    // more): more than the page's log keeps.
    static constexpr size_t max_waiting = 64 * 1024;

    // Any thread.
    void add(std::string_view line);

    // The waiting lines as one JSON array of texts, oldest first, after the
    // skipped-lines line when lines gave way; empty when nothing waits. Any thread.
    std::string take();

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    size_t bytes_ = 0;
    size_t skipped_ = 0;
};

// The line that stands for `count` lines the page did not get.
std::string skipped_lines_text(size_t count);

}  // namespace orvex
