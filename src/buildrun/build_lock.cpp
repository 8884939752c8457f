#include "buildrun/build_lock.h"

#include "common/file_lock.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "ready/path_removal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace orvex {

namespace {

// Whether `path` is there as something other than a folder; a link, even to a
// folder, is not one.
bool there_but_not_a_folder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}


}  // namespace

Result<UniqueFd> take_build_lock(const std::string& install) {
    const std::string path = join_path(install, build_lock_file);
    const auto folder = open_folder_below(install, build_lock_folder, true);
    if (!folder) {
        const std::string work = join_path(install, build_lock_folder);
        if (there_but_not_a_folder(work))
            return fail(work + " is a link or a file, not a folder. Move it away, then build again.");
        return fail("can't make the build lock " + path + ": " + folder.error());
    }
    auto lock = open_regular_file_at(folder->get(), build_lock_name, O_RDONLY | O_CREAT);
    if (!lock) {
        if (lock.error() == not_a_regular_file) return fail(path + " isn't a regular file. Delete it, then build again.");
        return fail("can't make the build lock " + path + ": " + lock.error());
    }
    if (const int error = lock_now(lock->get()); error != 0) {
        if (error == EWOULDBLOCK) return fail(std::string(build_already_running));
        return fail("can't lock " + path + ": " + os_error_text(error));
    }
    return lock;
}

bool build_lock_held(const std::string& install) {
    // A build locks only a regular file in a real work folder: anything else there
    // is no build's lock.
    const auto folder = open_folder_below(install, build_lock_folder);
    if (!folder) return false;
    const auto lock = open_regular_file_at(folder->get(), build_lock_name, O_RDONLY);
    if (!lock) return false;
    // Won, the lock goes again with the descriptor, at once.
    return lock_now(lock->get()) == EWOULDBLOCK;
}

void lend_build_lock(ChildCommand& command, const Running& running) {
    if (running.folder_lock) command.stdin_from(running.folder_lock.get());
    else command.stdin_null();
}

}  // namespace orvex
