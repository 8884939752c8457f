#include "common/file_text.h"

#include "common/os_error.h"
#include "common/text.h"
#include "common/unique_fd.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orvex {

Result<std::string> read_file(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return fail(last_os_error());
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_os_error());
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

Result<std::string> read_file_text(const std::string& path) {
    auto bytes = read_file(path);
    if (bytes && !is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace orvex
