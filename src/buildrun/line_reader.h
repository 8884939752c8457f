#pragma once
// Reads a pipe line by line through a fixed 8 KiB buffer, so memory stays flat
// however long the output: only the current line is kept.
#include "common/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class LineReader {
public:
    explicit LineReader(UniqueFd pipe);

    // The next line without its "\n" and one "\r" before it; none at the end of the
    // stream, on a read error, or at a line that is not valid UTF-8 (the reading
    // ends there). The view lives until the next call.
    std::optional<std::string_view> next();

    // Closes the pipe; nothing more is read.
    void close();

private:
    bool fill();
    std::optional<std::string_view> finish(std::string_view line);

    UniqueFd pipe_;
    char buffer_[8192];
    size_t start_ = 0;
    size_t end_ = 0;
    std::string line_;
    bool done_ = false;
    bool short_read_ = false;
};

}  // namespace orvex
