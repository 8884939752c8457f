/*
 * Reads a folder's device, inode and, where the file system gives one, birth time with statx, then
 * compares two such identities at the asked sureness.
 */
#include "common/folder_identity.h"

#include "common/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvex {
namespace {

// A test build can be told to read no birth times, as on a file system that keeps none.
unsigned wanted_fields() {
    constexpr unsigned always = STATX_TYPE | STATX_INO;
#ifdef ORVEX_TEST_BUILD
    if (env_text("ORVEX_TEST_NO_BIRTH_TIMES") == "1") return always;
#endif
    return always | STATX_BTIME;
}

}  // namespace

std::optional<FolderIdentity> folder_identity(const std::string& path, LastLink last) {
    struct statx info {};
    const int flags = last == LastLink::followed ? 0 : AT_SYMLINK_NOFOLLOW;
    const unsigned wanted = wanted_fields();
    if (::statx(AT_FDCWD, path.c_str(), flags, wanted, &info) != 0) return std::nullopt;
    // statx may leave fields out; a result without the type, or one that isn't a folder, gives
    // none.
    if ((info.stx_mask & STATX_TYPE) == 0 || !S_ISDIR(info.stx_mode)) return std::nullopt;
    FolderIdentity identity;
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    // born is set only when the birth time was both asked for and returned; otherwise it stays 0,
    // meaning unknown.
    if (info.stx_mask & wanted & STATX_BTIME)
        identity.born = static_cast<int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    return identity;
}

bool is_the_folder(const FolderIdentity& noted, const FolderIdentity& now, Sureness sureness) {
    if (noted.device != now.device || noted.inode != now.inode) return false;
    const bool both_born = noted.born != 0 && now.born != 0;
    // Proven needs both birth times known and equal; an unknown time on either side fails.
    if (sureness == Sureness::proven) return both_born && noted.born == now.born;
    // Likely accepts an unknown birth time on either side and refuses only two known, different
    // times.
    return !both_born || noted.born == now.born;
}

}  // namespace orvex
