/*
 * Exclusive non-blocking flock; EINTR retries, any other error returns its errno.
 */
#include "common/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace orvex {

int lock_now(int file) {
    while (::flock(file, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace orvex
