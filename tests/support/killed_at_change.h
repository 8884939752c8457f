#pragma once
// A process killed for real at a chosen file change: `work` runs in a forked
// child that this process traces, and the child is sent SIGKILL as it enters its
// `n`th system call that creates, writes, renames or removes a file or folder,
// before that call changes anything. Counting n up from 1 until the child ends on
// its own kills it once at every file change that `work` makes. The system calls
// are read from the x86-64 registers.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace orvex::testing {

namespace killed_at_change_detail {

// Whether the system call about to run changes a file or a folder. Writes to the
// standard streams are not counted; opening a file counts only when it can
// create or truncate one.
inline bool changes_files(const user_regs_struct& call) {
    switch (call.orig_rax) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
        return call.rdi > 2;
    case SYS_open: return (call.rsi & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat: return (call.rdx & (O_CREAT | O_TRUNC)) != 0;
    case SYS_creat: case SYS_sendfile: case SYS_copy_file_range: case SYS_splice:
    case SYS_truncate: case SYS_ftruncate: case SYS_fallocate:
    case SYS_rename: case SYS_renameat: case SYS_renameat2:
    case SYS_unlink: case SYS_unlinkat: case SYS_rmdir: case SYS_mkdir: case SYS_mkdirat:
    case SYS_link: case SYS_linkat: case SYS_symlink: case SYS_symlinkat:
    case SYS_chmod: case SYS_fchmod: case SYS_fchmodat:
        return true;
    default: return false;
    }
}

}  // namespace killed_at_change_detail

// Runs `work` in a child killed just before its `n`th file change (n from 1).
// True when it was killed there; false when it made fewer changes and ended.
inline bool killed_at_change(int n, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) throw std::runtime_error("the child did not stop");
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int changes = 0;
    bool entering = true;  // system call stops come in pairs: entry, then exit
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
        if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid");
        if (WIFEXITED(status) || WIFSIGNALED(status)) return false;
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // the child's own signal, passed on
            continue;
        }
        user_regs_struct call{};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &call);
        if (entering && killed_at_change_detail::changes_files(call) && ++changes == n) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return true;
        }
        entering = !entering;
    }
}

}  // namespace orvex::testing
