#include "buildrun/line_reader.h"

#include "common/text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace orvex {

LineReader::LineReader(UniqueFd pipe) : pipe_(std::move(pipe)) {}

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
            line_.append(from, end_ - start_);
            start_ = end_;
            continue;
        }
        start_ = static_cast<size_t>(newline - buffer_) + 1;
        if (line_.empty()) {
            // The whole line is in the buffer: no copy.
            return finish(std::string_view(from, static_cast<size_t>(newline - from)));
        }
        line_.append(from, static_cast<size_t>(newline - from));
        break;
    }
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
