/*
 * Locks the records lock by creating or opening records.lock through a descriptor on its folder,
 * locking it without waiting, and then checking that the locked file still carries the name. A
 * failed check means a holder removed the name meanwhile, so the whole open and lock is tried
 * again, up to three times. take_work_lock_for_play reuses take_work_lock, turning the busy error
 * into the play wording and any other failure into no lock. remove_stray_work_lock wins the same
 * lock before it unlinks the name.
 */
#include "ready/work_lock.h"

#include "common/atomic_file.h"
#include "common/file_lock.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "ready/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvex {
namespace {

constexpr const char* lock_name = "records.lock";

// Whether the file locked is still the one at the lock's name: a holder removes
// the name last, and a lock won on a file removed meanwhile guards nothing.
bool still_named(int folder, int file) {
    // AT_SYMLINK_NOFOLLOW makes a link at the name compare as the link itself, so it never matches
    // the held file.
    struct stat held {}, named {};
    return ::fstat(file, &held) == 0 && ::fstatat(folder, lock_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

UniqueFd open_folder(const std::string& folder) {
    // An empty folder means parent_path gave none, so the lock sits in the current directory.
    return UniqueFd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

std::string work_lock_path() { return with_file_name(state_file_path(), lock_name); }

Result<UniqueFd> take_work_lock() {
    const std::string path = work_lock_path();
    const std::string folder_path = parent_path(path).value_or("");
    const auto cannot = [&](const std::string& why) { return fail("Couldn't lock " + path + ": " + why); };
    if (state_file_path().empty()) return cannot("the state file path ORVEX_LAUNCHER_STATE is empty.");
    // Tried again only when a holder removed the name between the open and the lock.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (auto made = create_folders(folder_path); !made) return cannot(made.error());
        const UniqueFd folder = open_folder(folder_path);
        if (!folder) return cannot(last_os_error());
        // Opened relative to the folder descriptor, so the name is looked up in the folder that
        // was just opened and made.
        auto file = open_regular_file_at(folder.get(), lock_name, O_RDWR | O_CREAT);
        if (!file) {
            if (file.error() == not_a_regular_file) return fail(path + " isn't a regular file. Delete it, then try again.");
            return cannot(file.error());
        }
        // lock_now gives an errno value; EWOULDBLOCK means another process already holds the lock.
        if (const int error = lock_now(file->get()); error != 0) {
            if (error == EWOULDBLOCK) return fail(std::string(other_launcher_at_work));
            return cannot(os_error_text(error));
        }
        // On a mismatch the descriptor goes out of scope, which drops its lock, and the next
        // attempt opens the name afresh.
        if (still_named(folder.get(), file->get())) return file;
    }
    // Losing the name three times in a row is reported as another launcher at work.
    return fail(std::string(other_launcher_at_work));
}

Result<std::optional<UniqueFd>> take_work_lock_for_play() {
    auto lock = take_work_lock();
    if (lock) return std::optional<UniqueFd>(std::move(*lock));
    if (lock.error() == other_launcher_at_work) return fail(std::string(other_launcher_at_work_play));
    // Any failure other than busy still lets the game start, with no lock held.
    return std::optional<UniqueFd>();
}

void remove_stray_work_lock() {
    if (state_file_path().empty()) return;
    const UniqueFd folder = open_folder(parent_path(work_lock_path()).value_or(""));
    if (!folder) return;
    // Without O_CREAT, a missing lock file is left missing.
    const auto file = open_regular_file_at(folder.get(), lock_name, O_RDWR);
    // Only a lock that is won and still named is unlinked, so a file that another launcher holds,
    // or one replaced meanwhile, stays.
    if (file && lock_now(file->get()) == 0 && still_named(folder.get(), file->get()))
        ::unlinkat(folder.get(), lock_name, 0);
}

}  // namespace orvex
