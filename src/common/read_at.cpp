#include "common/read_at.h"

#include "common/os_error.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

namespace orvex {

Result<std::string> read_at(int fd, uint64_t offset, size_t n) {
    std::string bytes(n, '\0');
    size_t done = 0;
    while (done < n) {
        // Offsets are added as unsigned numbers from what the file states; one the
        // system cannot address is refused like the system itself would.
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - done)
            return fail(os_error_text(EINVAL));
        const ssize_t got = ::pread(fd, bytes.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        if (got == 0) return fail("the file ends too early");
        done += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace orvex
