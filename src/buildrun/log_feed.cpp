/*
 * Queues cut build-log lines under one mutex and hands them out as a JSON array. add charges each
 * line its cost and drops the oldest, counting them in skipped_, until the total is within
 * max_waiting. take empties the queue and builds the array, led by a skipped-lines line.
 */
#include "buildrun/log_feed.h"

#include "buildrun/line_cut.h"
#include "common/quoted_text.h"

namespace orvex {
namespace {

// Empty lines count too, so that the number of lines waiting is bounded as well.
size_t cost(const std::string& line) { return line.size() + 1; }

}  // namespace

void LogFeed::add(std::string_view line) {
    std::string shown = cut_line(line, log_line_limit);
    std::lock_guard lock(mutex_);
    bytes_ += cost(shown);
    lines_.push_back(std::move(shown));
    while (bytes_ > max_waiting) {
        bytes_ -= cost(lines_.front());
        lines_.pop_front();
        ++skipped_;
    }
}

std::string LogFeed::take() {
    std::deque<std::string> lines;
    size_t skipped = 0;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue and the count while the lock is held, so the JSON is built
        // while add can keep running.
        lines.swap(lines_);
        std::swap(skipped, skipped_);
        bytes_ = 0;
    }
    if (lines.empty() && skipped == 0) return {};
    if (skipped) lines.push_front(skipped_lines_text(skipped));
    std::string json = "[";
    for (const auto& line : lines) {
        if (json.size() > 1) json += ',';
        append_quoted(json, line, QuoteStyle::json);
    }
    json += ']';
    return json;
}

std::string skipped_lines_text(size_t count) {
    return "… " + std::to_string(count) + (count == 1 ? " line" : " lines") +
           " not shown here; logs/build_last.log in the game folder has them all";
}

}  // namespace orvex
