#pragma once
// Reads a pipe line by line through a fixed 8 KiB buffer, so memory stays flat
// however long the output: only the current line is kept, and of a longer line
// only its first `max_line` bytes, with the cut mark after them.
#include "common/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class LineReader {
public:
    // Room for the longest step list a tool sends on one line.
    static constexpr size_t default_max_line = 1 << 20;

    explicit LineReader(UniqueFd pipe, size_t max_line = default_max_line);

    // The next line without its "\n" and one "\r" before it; none at the end of the
    // stream, on a read error, or at a line that is not valid UTF-8 (the reading
    // ends there). A longer line is cut (its rest is read and dropped); only the
    // part kept is looked at for UTF-8. The view lives until the next call.
    std::optional<std::string_view> next();

    // Closes the pipe; nothing more is read.
    void close();

private:
    bool fill();
    std::optional<std::string_view> finish(std::string_view line);
    void keep(const char* from, size_t size);

    UniqueFd pipe_;
    size_t max_line_;
    char buffer_[8192];
    size_t start_ = 0;
    size_t end_ = 0;
    std::string line_;
    bool done_ = false;
    bool short_read_ = false;
};

}  // namespace orvex
