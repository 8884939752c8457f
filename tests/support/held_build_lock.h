#pragma once
// Another process holding a lock file: an install folder's build lock, as the
// processes of a build do whose launcher has gone, or the records' lock, as
// another launcher does while it moves the saves. A child that takes the lock and
// keeps it until the object goes.
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex::testing {

class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& lock) {
        std::filesystem::create_directories(lock.parent_path());
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        child_ = ::fork();
        if (child_ < 0) throw std::runtime_error("fork");
        if (child_ == 0) {
            // Only async-signal-safe calls between fork and the end.
            const int file = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
            const char taken = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)::write(ready[1], &taken, 1);
            char ignored;
            ::close(release[1]);
            while (::read(release[0], &ignored, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char taken = '0';
        const bool answered = ::read(ready[0], &taken, 1) == 1;
        ::close(ready[0]);
        if (!answered || taken != '1') {
            end();
            throw std::runtime_error("the child could not take the lock");
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { end(); }

    // Lets go of the lock: the child ends.
    void end() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

class HeldBuildLock : public HeldLock {
public:
    explicit HeldBuildLock(const std::filesystem::path& install) : HeldLock(install / "work" / "build.lock") {}
};

}  // namespace orvex::testing
