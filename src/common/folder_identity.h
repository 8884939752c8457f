#pragma once
// Telling a folder from another made since at the same path. The device and
// inode name a folder while it lives, but a folder removed and made again often
// gets the inode number of the one before, so the time the folder was made counts
// too where the file system keeps it.
#include <cstdint>
#include <optional>
#include <string>

namespace orvex {

struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t born = 0;  // nanoseconds since the epoch; 0 where the file system keeps no such time

    bool operator==(const FolderIdentity&) const = default;
};

enum class LastLink { followed, not_followed };

// The folder at `path`; none for anything else, or for a path that cannot be
// examined. A link at the end of the path is followed only when asked.
std::optional<FolderIdentity> folder_identity(const std::string& path, LastLink last);

}  // namespace orvex
