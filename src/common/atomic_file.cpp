#include "common/atomic_file.h"

#include "common/os_error.h"
#include "common/path_text.h"
#include "common/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {
namespace {

// Removes the temporary file unless it was renamed into place.
struct TemporaryFile {
    std::string path;
    bool kept = false;
    ~TemporaryFile() {
        if (!kept && !path.empty()) ::unlink(path.c_str());
    }
};

bool is_folder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A symbolic link is replaced by writing the file it points to, as a plain
// overwrite would; a dangling link is replaced itself.
std::string write_target(std::string_view path) {
    std::string target(path);
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return target;
}

// Opens a new file beside `target` that no one else uses, mode 0666 before the umask.
Result<int> open_temporary(const std::string& folder, const std::string& name, std::string& temporary_path) {
    static std::atomic<unsigned> counter{0};
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary_path = join_path(folder, "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter.fetch_add(1)));
        const int fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        error = errno;
    }
    temporary_path.clear();
    return fail(os_error_text(error));
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// Makes the rename itself durable; not every file system can, so failures are ignored.
void sync_folder(const std::string& folder) {
    const UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

}  // namespace

Status create_folders(std::string_view folder) {
    if (folder.empty()) return {};
    const std::string path(folder);
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        const auto parent = parent_path(path);
        if (parent && parent->size() < path.size()) {
            if (Status made = create_folders(*parent); !made) return made;
            if (::mkdir(path.c_str(), 0777) == 0) return {};
            error = errno;
        }
    }
    // Already there (or made meanwhile by another writer) is what was asked for.
    if (is_folder(path)) return {};
    return fail(os_error_text(error));
}

Status write_file_atomically(std::string_view path, std::string_view bytes) {
    const std::string target = write_target(path);
    const auto name = file_name(target);
    if (!name) return fail(os_error_text(target.empty() ? ENOENT : EISDIR));
    const std::string folder = parent_path(target).value_or("");

    TemporaryFile temporary;
    auto opened = open_temporary(folder, *name, temporary.path);
    if (!opened) return Error{opened.error()};
    UniqueFd file(*opened);

    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(file.get(), old.st_mode & 07777);

    if (Status written = write_all(file.get(), bytes); !written) return written;
    if (::fsync(file.get()) != 0) return fail(last_os_error());
    // Closed here so that a delayed write error is seen before the rename.
    if (::close(file.release()) != 0) return fail(last_os_error());
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) return fail(last_os_error());
    temporary.kept = true;
    sync_folder(folder);
    return {};
}

}  // namespace orvex
