#pragma once
// The launcher killed for real at any point of an operation: the operation runs
// in a forked child that is traced, system call by system call, and killed with
// SIGKILL just as it is about to make its n-th change to the file system (an
// entry made, removed or renamed, a file opened to be created or emptied, or
// bytes written to a file other than the standard streams), so that change and
// everything after it never happen; or held there while something else runs.
// Run once with no kill, the same machinery counts the changes.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

namespace orvex::testing {

inline bool changes_files(const __ptrace_syscall_info& call) {
    const auto& args = call.entry.args;
    switch (call.entry.nr) {
#ifdef SYS_unlink
        case SYS_unlink:
        case SYS_rmdir:
        case SYS_rename:
        case SYS_mkdir:
        case SYS_link:
        case SYS_symlink:
        case SYS_creat:
#endif
        case SYS_unlinkat:
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_mkdirat:
        case SYS_linkat:
        case SYS_symlinkat:
        case SYS_truncate:
        case SYS_ftruncate:
        case SYS_fallocate:
        case SYS_sendfile:
        case SYS_copy_file_range:
        case SYS_splice:
            return true;
        case SYS_write:
        case SYS_pwrite64:
        case SYS_writev:
        case SYS_pwritev:
        case SYS_pwritev2:
            return args[0] > 2;
#ifdef SYS_open
        case SYS_open:
            return (args[1] & (O_CREAT | O_TRUNC)) != 0;
#endif
        case SYS_openat:
            return (args[2] & (O_CREAT | O_TRUNC)) != 0;
        default:
            return false;
    }
}

struct KilledRun {
    bool killed = false;  // false: the work ended by itself
    int changes = 0;      // the changes made before the kill or the end
    std::string fault;    // set when the child could not be traced
    int exit_code = -1;   // the child's, when it ended by itself
};

// What becomes of a child held at a change once `meanwhile` has run.
enum class AfterMeanwhile { goes_on, is_killed };

// Runs `work` in a child process, traced, up to its `at`-th change, counting from
// 1. There the child is killed, or, with `meanwhile`, kept waiting just before
// that change while `meanwhile` runs in this process (another launcher started
// meanwhile, say, or the power cut), and then let go on to its end or killed
// there. A work with fewer changes ends by itself. `work` may end the child with
// an exit code of its own.
inline KilledRun run_to_change(const std::function<void()>& work, int at, const std::function<void()>& meanwhile,
                               AfterMeanwhile after = AfterMeanwhile::goes_on) {
    KilledRun run;
    const pid_t child = ::fork();
    if (child < 0) return {false, 0, "fork failed"};
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(111);
        ::raise(SIGSTOP);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return {false, 0, "the child was not traced"};
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    long signal = 0;
    bool traced = true;
    for (;;) {
        ::ptrace(traced ? PTRACE_SYSCALL : PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(signal));
        signal = 0;
        if (::waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status)) {
            run.exit_code = WEXITSTATUS(status);
            break;
        }
        if (!WIFSTOPPED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // the child's own signal, passed on
            continue;
        }
        if (!traced) continue;
        __ptrace_syscall_info call{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0 || call.op != PTRACE_SYSCALL_INFO_ENTRY ||
            !changes_files(call))
            continue;
        if (run.changes + 1 == at && meanwhile) {
            meanwhile();
            if (after == AfterMeanwhile::goes_on) {
                traced = false;  // on to its end untraced
                continue;
            }
        }
        if (run.changes + 1 == at) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) == child && !WIFSIGNALED(status) && !WIFEXITED(status)) {
            }
            run.killed = true;
            break;
        }
        ++run.changes;
    }
    return run;
}

// Runs `work` in a child process and kills it as it is about to make its
// `kill_at`-th change, counting from 1; a work with fewer changes ends by itself.
inline KilledRun run_killed_at_change(const std::function<void()>& work, int kill_at = INT_MAX) {
    return run_to_change(work, kill_at, {});
}

// Whether `work` was killed at its `n`-th change rather than ending before it.
inline bool killed_at_change(int n, const std::function<void()>& work) { return run_killed_at_change(work, n).killed; }

}  // namespace orvex::testing
