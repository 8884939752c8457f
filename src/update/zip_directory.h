#pragma once
// What a zip says it unpacks to, read from its central directory before anything
// is unpacked: a small zip can declare gigabytes. The directory is found the
// way Python's zipfile finds it, so the sizes read here are the ones the unzip
// step goes by.
#include <cstdint>
#include <optional>
#include <string>

namespace orvex {

// The sum of the unpacked sizes of every entry in the zip's central directory;
// none when the file is not a regular file or its directory cannot be read.
std::optional<uint64_t> declared_unpacked_size(const std::string& zip);

}  // namespace orvex
