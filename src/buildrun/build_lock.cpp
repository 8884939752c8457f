#include "buildrun/build_lock.h"

#include "common/atomic_file.h"
#include "common/path_text.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace orvex {

std::optional<UniqueFd> take_build_lock(const std::string& install) {
    const std::string path = join_path(install, build_lock_file);
    if (auto parent = parent_path(path); !parent || !create_folders(*parent)) return UniqueFd();
    UniqueFd lock(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!lock) return UniqueFd();
    // The lock belongs to the open file, so processes that inherit it share it.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) return UniqueFd();
    }
    return lock;
}

void lend_build_lock(ChildCommand& command, const Running& running) {
    if (running.folder_lock) command.stdin_from(running.folder_lock.get());
    else command.stdin_null();
}

}  // namespace orvex
