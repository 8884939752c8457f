#pragma once
// Telling a folder from another made since at the same path. The device and
// inode name a folder while it lives, but a folder removed and made again often
// gets the inode number of the one before, so the time the folder was made counts
// too where the file system keeps it. Where it keeps none, the device and inode
// may be a new folder's: they can say a folder may be the same, never prove it.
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

// How surely a folder is one noted before.
enum class Sureness {
    likely,  // the same device and inode, and the same birth time where both know one
    proven,  // the same device, inode and birth time, kept by the file system
};

// Whether the folder `now` is the one `noted`, as surely as asked.
bool is_the_folder(const FolderIdentity& noted, const FolderIdentity& now, Sureness sureness);

}  // namespace orvex
