#include "buildrun/line_reader.h"

#include "buildrun/line_cut.h"
#include "common/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace orvex {

LineReader::LineReader(UniqueFd pipe, size_t max_line) : pipe_(std::move(pipe)), max_line_(max_line) {}

// Keeps one byte beyond the limit at most: enough to know that the line is cut.
void LineReader::keep(const char* from, size_t size) {
    const size_t room = max_line_ + 1 - std::min(line_.size(), max_line_ + 1);
    line_.append(from, std::min(size, room));
}

bool LineReader::fill() {
    // After a short read, let a busy writer fill the pipe for a moment: one read
    // then takes many lines instead of waking for each of them. A millisecond
    // late is nothing to a person watching; a read per line costs the tool time.
    if (short_read_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (;;) {
        const ssize_t n = ::read(pipe_.get(), buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        start_ = 0;
        end_ = static_cast<size_t>(n);
        short_read_ = end_ < sizeof buffer_ / 2;
        return true;
    }
}

std::optional<std::string_view> LineReader::next() {
    if (done_) return std::nullopt;
    line_.clear();
    bool any = false;
    for (;;) {
        if (start_ == end_ && !fill()) {
            // The end of the stream: a last line without "\n" still counts.
            done_ = true;
            if (!any) return std::nullopt;
            break;
        }
        any = true;
        const char* from = buffer_ + start_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        if (!newline) {
            keep(from, end_ - start_);
            start_ = end_;
            continue;
        }
        start_ = static_cast<size_t>(newline - buffer_) + 1;
        const auto size = static_cast<size_t>(newline - from);
        if (line_.empty() && size <= max_line_) {
            // The whole line is in the buffer: no copy.
            return finish(std::string_view(from, size));
        }
        keep(from, size);
        break;
    }
    if (line_.size() > max_line_) line_ = cut_line(line_, max_line_);
    return finish(line_);
}

std::optional<std::string_view> LineReader::finish(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) {
        done_ = true;
        return std::nullopt;
    }
    return line;
}

void LineReader::close() {
    done_ = true;
    pipe_.reset();
}

}  // namespace orvex
