#pragma once
// A disk that fills up, for one process: while the object lives, every write
// into a file beyond `bytes` fails part-way (write() answers EFBIG, as it would
// answer ENOSPC on a full disk) instead of the kernel's signal ending the process.
// Children started meanwhile inherit the limit.
#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace orvex::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) throw std::runtime_error("getrlimit");
        old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, old_.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("setrlimit");
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t old_signal_ = SIG_DFL;
};

}  // namespace orvex::testing
