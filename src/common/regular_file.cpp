#include "common/regular_file.h"

#include "common/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace orvex {

Result<UniqueFd> open_regular_file(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; on a regular file it
    // changes nothing.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return fail(last_os_error());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(last_os_error());
    if (!S_ISREG(info.st_mode)) return fail(std::string(not_a_regular_file));
    return file;
}

Result<UniqueFd> open_regular_file_at(int folder, const std::string& name, int flags, mode_t mode) {
    // Looked at first, so a device or a FIFO there is never opened at all.
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode))
        return fail(std::string(not_a_regular_file));
    // The entry may change between the look and the open: O_NOFOLLOW and
    // O_NONBLOCK keep whatever took its place from being followed or waited on.
    UniqueFd file(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!file) {
        // ELOOP is a link, EISDIR a folder, ENXIO a FIFO without a reader.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return fail(std::string(not_a_regular_file));
        return fail(last_os_error());
    }
    if (::fstat(file.get(), &info) != 0) return fail(last_os_error());
    if (!S_ISREG(info.st_mode)) return fail(std::string(not_a_regular_file));
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return fail(last_os_error());
    return file;
}

}  // namespace orvex
