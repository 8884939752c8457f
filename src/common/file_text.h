#pragma once
// Whole files read as bytes.
#include "common/result.h"

#include <string>

namespace orvex {

// The whole file, or the operating system's error text.
Result<std::string> read_file(const std::string& path);

// The whole file as UTF-8 text; bytes that are not valid UTF-8 are refused.
Result<std::string> read_file_text(const std::string& path);

}  // namespace orvex
