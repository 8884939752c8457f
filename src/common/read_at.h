#pragma once
// Reading a known stretch of a file that a format's own fields point at.
#include "common/result.h"

#include <cstdint>
#include <string>

namespace orvex {

// Exactly n bytes at the absolute offset; the end of the file coming first is an
// error too. Callers bound n.
Result<std::string> read_at(int fd, uint64_t offset, size_t n);

}  // namespace orvex
