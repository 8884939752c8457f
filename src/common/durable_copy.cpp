#include "common/durable_copy.h"

#include "common/os_error.h"
#include "common/path_text.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Opened only to name its file system: without waiting on a FIFO, and never
// writing through the descriptor.
UniqueFd open_to_flush(std::string_view path) {
    return UniqueFd(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

Status cant_write_to_disk(std::string_view path, int error) {
    return fail(std::string(path) + " couldn't be written to disk: " + os_error_text(error));
}

}  // namespace

Status flush_to_disk(std::initializer_list<std::string_view> paths) {
    std::vector<dev_t> flushed;
    for (const auto path : paths) {
        const UniqueFd file = open_to_flush(path);
        if (!file) {
            if (errno == ENOENT) continue;
            return cant_write_to_disk(path, errno);
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) return cant_write_to_disk(path, errno);
        if (std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end()) continue;
        // A write that failed since the descriptor was opened, or that no one has
        // been told of yet, is reported here.
        if (::syncfs(file.get()) != 0) return cant_write_to_disk(path, errno);
        flushed.push_back(info.st_dev);
    }
    return {};
}

Status sync_folder(const std::string& folder) {
    const UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(last_os_error());
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return fail(last_os_error());
    return {};
}

Status copy_file_durably(const std::string& from, const std::string& aside, const std::string& to) {
    std::error_code error, ignored;
    fs::remove(aside, ignored);  // left by a copy cut short; never written through
    fs::copy_file(from, aside, error);
    int failure = error ? error.value() : 0;
    if (!failure) {
        const UniqueFd copy(::open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!copy || ::fsync(copy.get()) != 0) failure = errno;
    }
    if (!failure && ::rename(aside.c_str(), to.c_str()) != 0) failure = errno;
    if (failure) {
        fs::remove(aside, ignored);
        return fail(os_error_text(failure));
    }
    return sync_folder(parent_path(to).value_or(""));
}

}  // namespace orvex
