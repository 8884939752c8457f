#pragma once
// The bug-report archive: a plain ZIP file of stored entries (no compression, no
// data descriptors, no ZIP64), with UTF-8 names and a fixed 1980-01-01 date.
#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct ZipEntry {
    std::string name;
    std::string data;
};

// The ZIP checksum (reflected 0xEDB88320); 0 for empty data.
uint32_t zip_crc32(std::string_view data);

// The whole archive, entries in the given order. What the format's 16- and
// 32-bit fields cannot hold (more than 65,535 entries, 4 GiB of archive, a name
// longer than 65,535 bytes) is refused rather than written broken.
Result<std::string> zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace orvex
