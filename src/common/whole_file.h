#pragma once
// Reading a file whole, with the operating system's error text on failure.
#include "common/result.h"

#include <filesystem>
#include <string>

namespace orvex {

// The file's bytes as they are.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The file's bytes, refused unless they are valid UTF-8.
Result<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace orvex
