/*
 * Measures the free space for a chosen install path by walking up to the nearest path that stat
 * accepts, then asking df, through free_bytes, about that folder.
 */
#include "update/disk_space.h"

#include "common/path_text.h"
#include "system/system_services.h"

#include <sys/stat.h>

namespace orvex {

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    // An empty path never exists, and stat follows links, so a link to a missing target does not
    // count.
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

nlohmann::ordered_json to_json(const DiskSpace& space) {
    return {{"free", space.free}, {"drive", space.drive}};
}

std::optional<std::string> nearest_existing(const std::string& path) {
    std::optional<std::string> candidate = path;
    while (candidate && !candidate->empty()) {
        if (exists(*candidate)) return candidate;
        // Each step goes one folder up; the loop ends when there is no parent left or the parent
        // is empty.
        candidate = parent_path(*candidate);
    }
    return std::nullopt;
}

std::optional<DiskSpace> disk_space(const std::string& path) {
    // A relative path would be measured from wherever the launcher was started.
    if (!path.starts_with('/')) return std::nullopt;
    const auto existing = nearest_existing(path);
    if (!existing) return std::nullopt;
    const auto free = free_bytes(*existing);
    if (!free) return std::nullopt;
    return DiskSpace{*free, "/"};
}

}  // namespace orvex
