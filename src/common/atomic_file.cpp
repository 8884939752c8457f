#include "common/atomic_file.h"

#include "common/decimal.h"
#include "common/durable_copy.h"
#include "common/folder_entries.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <string>

#include <fcntl.h>
#include <signal.h>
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

// A symbolic link is followed to the file it names, as a plain overwrite would,
// whether that file exists yet or not, so the link itself is kept.
Result<std::string> write_target(std::string_view path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one path
    std::string target(path);
    for (int links = 0;; ++links) {
        struct stat info;
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        if (links == kMaxLinks) return fail(os_error_text(ELOOP));
        std::string points_to(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(target.c_str(), points_to.data(), points_to.size());
        if (length < 0) return fail(last_os_error());
        points_to.resize(static_cast<size_t>(length));
        target = points_to.starts_with('/') ? points_to : join_path(parent_path(target).value_or(""), points_to);
    }
}

// The temporary files of `name` are called ".<name>.tmp-<writer's process ID>-<n>".
std::string temporary_prefix(const std::string& name) { return "." + name + ".tmp-"; }

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A writer killed in the middle of a save leaves its temporary file behind; the
// next save of the same file removes those whose writer no longer runs.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
    const auto entries = folder_entries(folder.empty() ? "." : folder);
    if (!entries) return;
    const std::string prefix = temporary_prefix(name);
    for (const auto& entry : *entries) {
        if (!entry.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(entry).substr(prefix.size());
        const auto writer = parse_unsigned_decimal(rest.substr(0, rest.find('-')));
        if (!writer || *writer == 0 || *writer > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) continue;
        if (process_is_gone(static_cast<pid_t>(*writer))) ::unlink(join_path(folder, entry).c_str());
    }
}

// Opens a new file beside `target` that no one else uses, mode 0666 before the umask.
Result<int> open_temporary(const std::string& folder, const std::string& name, std::string& temporary_path) {
    static std::atomic<unsigned> counter{0};
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary_path = join_path(folder, temporary_prefix(name) + std::to_string(::getpid()) + "-" +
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

}  // namespace

Status create_folders(std::string_view folder) {
    if (folder.empty()) return {};
    const std::string path(folder);
    if (::mkdir(path.c_str(), 0777) == 0 || is_folder(path)) return {};
    // Each ancestor in turn, from the top: a piece such as "." or ".." only
    // resolves once the folder before it exists.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;
        const std::string ancestor = path.substr(0, slash);
        if (::mkdir(ancestor.c_str(), 0777) == 0) continue;
        const int error = errno;
        // A file in the way is reported by the next piece, as "Not a directory".
        if (error != EEXIST && !is_folder(ancestor)) return fail(os_error_text(error));
    }
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    const int error = errno;
    // Already there (or made meanwhile by another writer) is what was asked for.
    if (is_folder(path)) return {};
    return fail(os_error_text(error));
}

Status write_file_atomically(std::string_view path, std::string_view bytes) {
    const auto followed = write_target(path);
    if (!followed) return Error{followed.error()};
    const std::string& target = *followed;
    const auto name = file_name(target);
    if (!name) return fail(os_error_text(target.empty() ? ENOENT : EISDIR));
    const std::string folder = parent_path(target).value_or("");

    remove_stale_temporaries(folder, *name);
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
    // The rename made durable too; the file is whole in its place either way.
    (void)sync_folder(folder);
    return {};
}

}  // namespace orvex
