#include "common/file_text.h"

#include "common/os_error.h"
#include "common/path_text.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orvex {
namespace {

struct Fd {
    int fd;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<std::string> read_file(const std::string& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return fail(last_os_error());
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_os_error());
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

Status write_file_replacing(const std::string& path, std::string_view bytes) {
    // Unique per process and call, so two writers of one file never share a temporary.
    static std::atomic<unsigned> counter{0};
    const std::string temporary = with_file_name(path, "." + file_name(path).value_or("file") + "." +
                                                           std::to_string(::getpid()) + "." +
                                                           std::to_string(counter++) + ".tmp");
    {
        Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file.fd < 0) return fail(last_os_error());
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const std::string error = last_os_error();
                ::unlink(temporary.c_str());
                return fail(error);
            }
            done += static_cast<size_t>(n);
        }
        if (::fsync(file.fd) != 0) {
            const std::string error = last_os_error();
            ::unlink(temporary.c_str());
            return fail(error);
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = last_os_error();
        ::unlink(temporary.c_str());
        return fail(error);
    }
    return {};
}

}  // namespace orvex
