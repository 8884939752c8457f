#pragma once
// Title IDs named by a dump's content metadata (".cnmt.xml" entries).
#include "check/container.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The title ID of one metadata text: the 16 hexadecimal digits after the first
// "<id>0x", letter case ignored.
std::optional<uint64_t> cnmt_title_id(std::string_view xml);

// In entry order, duplicates kept; entries over 64 KiB or unreadable are skipped.
std::vector<uint64_t> cnmt_title_ids(const std::vector<ContainerEntry>& entries, const std::string& path);

}  // namespace orvex
