#include "common/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvex {

std::optional<FolderIdentity> folder_identity(const std::string& path, LastLink last) {
    struct statx info {};
    const int flags = last == LastLink::followed ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) return std::nullopt;
    if ((info.stx_mask & STATX_TYPE) == 0 || !S_ISDIR(info.stx_mode)) return std::nullopt;
    FolderIdentity identity;
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME)
        identity.born = static_cast<int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    return identity;
}

}  // namespace orvex
