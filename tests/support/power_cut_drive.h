#pragma once
// A drive whose power can be cut: an ext4 image mounted through a loop device and
// shut down as a power loss stops it. What the journal committed stays, nothing
// else reaches the disk: bytes still in memory, names not yet committed. Mounted
// again, the journal is replayed, and the drive holds what a restarted machine
// would find. It needs root and loop devices; where either is missing, `why_not`
// says so.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, std::uint32_t)
#endif
#ifndef EXT4_GOING_FLAGS_NOLOGFLUSH
#define EXT4_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

extern char** environ;

namespace orvex::testing {

// Whether a drive that can't be had fails the test rather than skipping it: CI
// runs as root with loop devices, so there a skip would hide a fault.
inline bool power_cut_required() { return std::getenv("ORVEX_POWER_CUT_REQUIRED") != nullptr; }

class PowerCutDrive {
public:
    // The image and the mount point go into `folder`.
    explicit PowerCutDrive(const std::filesystem::path& folder, int megabytes = 96)
        : image_(folder / "drive.img"), root_(folder / "drive") {
        if (::geteuid() != 0) {
            why_not_ = "This test cuts a drive's power, which needs root to mount a drive image.";
            return;
        }
        if (::access("/dev/loop-control", F_OK) != 0) {
            why_not_ = "This test cuts a drive's power, which needs loop devices (/dev/loop-control isn't there).";
            return;
        }
        std::filesystem::create_directories(root_);
        if (truncate_image(image_, megabytes) &&
            run({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image_.string()}) &&
            mount()) {
            return;
        }
        why_not_ = "This test cuts a drive's power, but no ext4 image could be mounted through a loop device.";
    }
    ~PowerCutDrive() {
        if (mounted_) (void)run({"umount", root_.string()});
    }
    PowerCutDrive(const PowerCutDrive&) = delete;
    PowerCutDrive& operator=(const PowerCutDrive&) = delete;

    // Empty when the drive is mounted.
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& root() const { return root_; }

    // Everything written so far on disk, as a drive that has been running a while holds it.
    bool flushed() const {
        const int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool done = dir >= 0 && ::syncfs(dir) == 0;
        if (dir >= 0) ::close(dir);
        return done;
    }

    // The power goes: the file system stops at once, without writing its log out.
    bool cut_power() const {
        const int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::uint32_t how = EXT4_GOING_FLAGS_NOLOGFLUSH;
        const bool cut = dir >= 0 && ::ioctl(dir, EXT4_IOC_SHUTDOWN, &how) == 0;
        if (dir >= 0) ::close(dir);
        return cut;
    }

    // The machine started again: the drive mounted anew from what reached the disk.
    // Nothing may hold a file on it open.
    bool power_back() {
        if (mounted_ && !run({"umount", root_.string()})) return false;
        mounted_ = false;
        return mount();
    }

private:
    static bool truncate_image(const std::filesystem::path& image, int megabytes) {
        const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) return false;
        const bool sized = ::ftruncate(file, static_cast<off_t>(megabytes) << 20) == 0;
        ::close(file);
        return sized;
    }

    bool mount() {
        // Without ext4's own rescue of a file rewritten in place (other file systems
        // have none): what a program wrote and did not flush is lost with the power.
        mounted_ = run({"mount", "-t", "ext4", "-o", "loop,noauto_da_alloc", image_.string(), root_.string()});
        return mounted_;
    }

    // Runs a system program quietly and tells whether it succeeded.
    static bool run(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const int started = ::posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (started != 0) return false;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::filesystem::path image_;
    std::filesystem::path root_;
    std::string why_not_;
    bool mounted_ = false;
};

}  // namespace orvex::testing
