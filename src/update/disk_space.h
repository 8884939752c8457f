#pragma once
// How much room is left where the player wants to install, before anything is
// copied there: the nearest existing folder of the path and its free bytes.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvex {

struct DiskSpace {
    uint64_t free = 0;
    std::string drive;  // the first component of the existing path: always "/"
};

nlohmann::ordered_json to_json(const DiskSpace& space);

// The path itself or its nearest ancestor that the system can report on
// (links followed); none when the path runs out first.
std::optional<std::string> nearest_existing(const std::string& path);

// None for a path that is not absolute, when no ancestor exists, or when df gives
// no answer.
std::optional<DiskSpace> disk_space(const std::string& path);

}  // namespace orvex
