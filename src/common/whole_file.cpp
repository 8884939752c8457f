/*
 * Reads a whole file through a raw descriptor in 64 KiB chunks until read returns zero, retrying
 * on EINTR. read_file_text puts a UTF-8 check on top.
 */
#include "common/whole_file.h"

#include "common/os_error.h"
#include "common/text.h"
#include "common/unique_fd.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orvex {
Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return fail(last_os_error());
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

Result<std::string> read_file_text(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    // An open or read error from read_file_bytes passes through unchanged; only bytes that were
    // fully read are checked.
    if (bytes && !is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace orvex
