#pragma once
// Whole files read and written as bytes.
#include "common/result.h"

#include <string>

namespace orvex {

// The whole file, or the operating system's error text.
Result<std::string> read_file(const std::string& path);

// Writes the whole file through a temporary file beside it and a rename, so a
// reader never sees half of it and a failed write leaves the old file whole.
// The error is the operating system's error text.
Status write_file_replacing(const std::string& path, std::string_view bytes);

}  // namespace orvex
