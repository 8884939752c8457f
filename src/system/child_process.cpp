#include "system/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "common/os_error.h"
#include "common/path_text.h"
#include "common/text.h"
#include "system/child_roster.h"

extern char** environ;

namespace orvex {
namespace {

// The search list execvp falls back on when there is no PATH.
constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

std::vector<std::string_view> split_at_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(':', start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool points_into(std::string_view segment, std::string_view root) {
    return segment == root || (segment.size() > root.size() && segment.substr(0, root.size()) == root &&
                               segment[root.size()] == '/');
}

// The program file to start: a name without "/" is searched in the child's own
// PATH, as execvp would search the parent's. A relative result is relative to the
// child's working folder, where the child resolves it.
Result<std::string> resolve_program(const std::string& program, const Environment& env,
                                    const std::optional<std::string>& dir) {
    if (program.empty()) return fail(os_error_text(ENOENT));
    if (program.find('/') != std::string::npos) return program;
    std::string_view search = kDefaultPath;
    for (const auto& [name, value] : env)
        if (name == "PATH") search = value;
    int error = ENOENT;
    for (std::string_view folder : split_at_colons(search)) {
        const std::string candidate = folder.empty() ? "./" + program : join_path(folder, program);
        const std::string seen_from_here =
            dir && candidate.front() != '/' ? join_path(*dir, candidate) : candidate;
        struct stat info {};
        if (::stat(seen_from_here.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::access(seen_from_here.c_str(), X_OK) != 0) {
            error = EACCES;
            continue;
        }
        return candidate;
    }
    return fail(os_error_text(error));
}

// A descriptor the child is to see as 0, 1 or 2, moved above 2 first when it is
// one of those, so that placing one never overwrites another still to be placed.
Result<int> above_stdio(int fd, UniqueFd& lifted) {
    if (fd < 0 || fd > 2) return fd;
    lifted.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!lifted) return fail(last_os_error());
    return lifted.get();
}

// The descriptor the child gets as `target`, or -1 to inherit the launcher's; for a
// pipe, `parent_end` receives the other end. Every descriptor made here is
// close-on-exec, so only the copy placed in the child reaches it and no other
// child started meanwhile inherits any.
Result<int> open_stream(int target, Stdio how, UniqueFd& parent_end, UniqueFd& child_end) {
    switch (how) {
        case Stdio::inherit:
            return -1;
        case Stdio::null:
            child_end.reset(::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
            if (!child_end) return fail(last_os_error());
            return child_end.get();
        case Stdio::pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return fail(last_os_error());
            parent_end.reset(target == 0 ? ends[1] : ends[0]);
            child_end.reset(target == 0 ? ends[0] : ends[1]);
            return child_end.get();
        }
    }
    return -1;
}

// One above the highest descriptor number this process may open, read before the
// fork: only async-signal-safe calls may follow it in the child.
int descriptor_limit() {
    rlimit limit{};
    // The kernel's own ceiling for the limit, taken when the limit can't be read.
    constexpr rlim_t kernel_ceiling = 1 << 20;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kernel_ceiling;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

// What the child does between fork and exec, all prepared before the fork: only
// calls that are safe in a forked copy of a threaded process happen there.
struct ChildSetup {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* dir;
    int streams[3];  // -1: the launcher's own
    bool new_group;
    bool death_signal;
    pid_t launcher;
    int report;    // the exec error, if any, is written here; above 2, close-on-exec
    int fd_limit;  // one above the highest descriptor number the process may have
};

// Closes the descriptors numbered `first` to `last`: one system call where the
// kernel has close_range, else one close per number below `limit`.
void close_span(unsigned first, unsigned last, int limit) {
    if (first > last) return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, last, 0u) == 0) return;
#endif
    for (unsigned fd = first; fd <= last && fd < static_cast<unsigned>(limit); ++fd) ::close(static_cast<int>(fd));
}

// A child gets its three standard streams and nothing else: libraries of the
// launcher open files (random devices, /proc and cgroup files) without
// close-on-exec, and those would stay open in every child for its whole life.
// The report pipe stays until the exec closes it.
void close_all_but_stdio(int keep, int limit) {
    close_span(3, static_cast<unsigned>(keep) - 1, limit);
    close_span(static_cast<unsigned>(keep) + 1, ~0u, limit);
}

[[noreturn]] void run_child(const ChildSetup& setup) {
    // Handlers of the launcher mean nothing here; SIGPIPE ignored by the launcher
    // must not stay ignored, or the child would not stop when its reader goes.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if (sig != SIGPIPE && old.sa_handler == SIG_DFL) continue;
        if (sig != SIGPIPE && old.sa_handler == SIG_IGN) continue;
        struct sigaction fresh {};
        fresh.sa_handler = SIG_DFL;
        ::sigaction(sig, &fresh, nullptr);
    }
    int error = 0;
    if (setup.death_signal) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
        // The launcher may have ended before the line above took effect.
        else if (::getppid() != setup.launcher) ::_exit(127);
    }
    if (!error && setup.new_group && ::setpgid(0, 0) != 0) error = errno;
    for (int target = 0; target < 3 && !error; ++target) {
        const int fd = setup.streams[target];
        if (fd < 0) continue;
        if (::dup2(fd, target) < 0) error = errno;
    }
    if (!error) close_all_but_stdio(setup.report, setup.fd_limit);
    if (!error && setup.dir && ::chdir(setup.dir) != 0) error = errno;
    if (!error) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(setup.path, setup.argv, setup.envp);
        error = errno;
    }
    (void)!::write(setup.report, &error, sizeof error);
    ::_exit(127);
}

// Forks with every signal blocked, so that no handler of the launcher runs in the
// child before it has put them back.
Result<pid_t> fork_child(const ChildSetup& setup) {
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) run_child(setup);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return fail(os_error_text(error));
    return pid;
}

// Reaps a child that has ended. It leaves the roster first, while its number
// cannot be reused yet.
ExitStatus reap_ended(pid_t pid) {
    launcher_children().forget(pid);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return ExitStatus{raw};
}

// Blocks until the child ends, without reaping it.
Status wait_for_end(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) return fail(last_os_error());
    }
    return {};
}

// Whether the child has ended, without reaping it.
Result<bool> ended_now(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) return fail(last_os_error());
    }
    return info.si_pid != 0;
}

}  // namespace

Environment current_environment() {
    Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        env.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}

std::vector<EnvEdit> appimage_env_fixes(std::string_view appdir, const Environment& environment) {
    std::string root = utf8_lossy(appdir);
    while (!root.empty() && root.back() == '/') root.pop_back();

    std::vector<EnvEdit> edits;
    for (const auto& [name, value] : environment) {
        if (name == "PYTHONDONTWRITEBYTECODE") {
            edits.push_back({name, std::nullopt});
            continue;
        }
        if (root.empty() || !is_valid_utf8(value)) continue;
        const auto segments = split_at_colons(value);
        if (std::none_of(segments.begin(), segments.end(),
                         [&](std::string_view s) { return points_into(s, root); }))
            continue;
        std::string kept;
        for (std::string_view segment : segments) {
            if (segment.empty() || points_into(segment, root)) continue;
            if (!kept.empty()) kept += ':';
            kept += segment;
        }
        if (kept.empty()) edits.push_back({name, std::nullopt});
        else edits.push_back({name, std::move(kept)});
    }
    return edits;
}

std::optional<int> ExitStatus::code() const {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    return std::nullopt;
}

std::optional<int> ExitStatus::signal() const {
    if (WIFSIGNALED(raw)) return WTERMSIG(raw);
    return std::nullopt;
}

Child::Child(pid_t pid, UniqueFd out, UniqueFd err) : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      status_(other.status_),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        reap_in_background();
        pid_ = std::exchange(other.pid_, -1);
        reaped_ = other.reaped_;
        status_ = other.status_;
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
    }
    return *this;
}

Child::~Child() {
    out_.reset();
    err_.reset();
    reap_in_background();
}

void Child::reap_in_background() {
    if (pid_ <= 0 || reaped_) return;
    reaped_ = true;
    const pid_t pid = pid_;
    if (auto ended = ended_now(pid); !ended || *ended) {
        (void)reap_ended(pid);
        return;
    }
    try {
        std::thread([pid] {
            (void)wait_for_end(pid);
            (void)reap_ended(pid);
        }).detach();
    } catch (...) {
        // No thread to spare: the child stays a zombie until the launcher ends.
    }
}

Result<ExitStatus> Child::wait() {
    if (reaped_) return status_;
    if (auto ended = wait_for_end(pid_); !ended) return fail(ended.error());
    status_ = reap_ended(pid_);
    reaped_ = true;
    return status_;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (reaped_) return std::optional<ExitStatus>(status_);
    auto ended = ended_now(pid_);
    if (!ended) return fail(ended.error());
    if (!*ended) return std::optional<ExitStatus>();
    status_ = reap_ended(pid_);
    reaped_ = true;
    return std::optional<ExitStatus>(status_);
}

Status Child::wait_without_reaping() {
    if (reaped_) return {};
    return wait_for_end(pid_);
}

Result<bool> Child::has_exited() {
    if (reaped_) return true;
    return ended_now(pid_);
}

Status Child::kill() {
    if (reaped_ || pid_ <= 0) return {};
    if (::kill(pid_, SIGKILL) != 0) return fail(last_os_error());
    return {};
}

Result<ChildOutput> collect(Child& child, std::optional<std::chrono::milliseconds> limit,
                            const std::function<void(pid_t)>& at_limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    // Milliseconds left before the limit, rounded up; -1 (no limit) waits forever.
    const auto left_ms = [&]() -> int {
        if (!limit) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    };

    ChildOutput result;
    UniqueFd pipes[2] = {child.take_stdout(), child.take_stderr()};
    std::string* sinks[2] = {&result.out, &result.err};
    char buffer[65536];
    while (pipes[0] || pipes[1]) {
        pollfd polled[2];
        int owner[2];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i) {
            if (!pipes[i]) continue;
            polled[count] = {pipes[i].get(), POLLIN, 0};
            owner[count++] = i;
        }
        const int timeout = left_ms();
        if (timeout == 0) {
            result.timed_out = true;
            break;
        }
        const int ready = ::poll(polled, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;  // Polling itself failed: stop reading and just wait for the child.
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (polled[k].revents == 0) continue;
            UniqueFd& pipe = pipes[owner[k]];
            const ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
            if (got > 0) sinks[owner[k]]->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN)) pipe.reset();
        }
    }
    pipes[0].reset();
    pipes[1].reset();

    // The streams may end before the child does; the limit covers the whole run.
    while (limit && !result.timed_out) {
        auto ended = child.try_wait();
        if (!ended) return fail(ended.error());
        if (*ended) break;
        if (left_ms() == 0) result.timed_out = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left_ms(), 10)));
    }
    if (result.timed_out) {
        if (at_limit) at_limit(child.pid());
        (void)child.kill();
    }
    auto status = child.wait();
    if (!status) return fail(status.error());
    result.status = *status;
    return result;
}

ChildCommand::ChildCommand(std::string program, Environment environment)
    : program_(std::move(program)), env_(std::move(environment)) {}

ChildCommand& ChildCommand::arg(std::string value) {
    args_.push_back(std::move(value));
    return *this;
}

ChildCommand& ChildCommand::args(const std::vector<std::string>& values) {
    args_.insert(args_.end(), values.begin(), values.end());
    return *this;
}

ChildCommand& ChildCommand::current_dir(std::string folder) {
    dir_ = std::move(folder);
    return *this;
}

ChildCommand& ChildCommand::env(std::string_view name, std::string value) {
    for (auto& [key, old] : env_) {
        if (key == name) {
            old = std::move(value);
            return *this;
        }
    }
    env_.emplace_back(std::string(name), std::move(value));
    return *this;
}

ChildCommand& ChildCommand::env_remove(std::string_view name) {
    std::erase_if(env_, [&](const auto& entry) { return entry.first == name; });
    return *this;
}

ChildCommand& ChildCommand::stdin_null() {
    stdin_null_ = true;
    return *this;
}

ChildCommand& ChildCommand::set_stdout(Stdio how) {
    stdout_ = how;
    return *this;
}

ChildCommand& ChildCommand::set_stderr(Stdio how) {
    stderr_ = how;
    return *this;
}

ChildCommand& ChildCommand::stdin_from(int fd) {
    stdin_fd_ = fd;
    return *this;
}

ChildCommand& ChildCommand::new_process_group() {
    new_group_ = true;
    return *this;
}

ChildCommand& ChildCommand::outlives_launcher() {
    ends_with_launcher_ = false;
    return *this;
}

std::optional<std::string> ChildCommand::env_value(std::string_view name) const {
    for (const auto& [key, value] : env_)
        if (key == name) return value;
    return std::nullopt;
}

Result<Child> ChildCommand::spawn() const {
    auto path = resolve_program(program_, env_, dir_);
    if (!path) return fail(path.error());

    UniqueFd parent_ends[3], child_ends[3], lifted[3];
    int streams[3];
    const Stdio hows[3] = {stdin_null_ ? Stdio::null : Stdio::inherit, stdout_, stderr_};
    for (int target = 0; target < 3; ++target) {
        auto fd = target == 0 && stdin_fd_ >= 0 ? Result<int>(stdin_fd_)
                                                : open_stream(target, hows[target], parent_ends[target], child_ends[target]);
        if (fd) fd = above_stdio(*fd, lifted[target]);
        if (!fd) return fail(fd.error());
        streams[target] = *fd;
    }
    int report_ends[2];
    if (::pipe2(report_ends, O_CLOEXEC) != 0) return fail(last_os_error());
    UniqueFd report_read(report_ends[0]), report_write(report_ends[1]), lifted_report;
    auto report = above_stdio(report_write.get(), lifted_report);
    if (!report) return fail(report.error());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_.c_str()));
    for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    entries.reserve(env_.size());
    for (const auto& [name, value] : env_) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    const ChildSetup setup{path->c_str(), argv.data(), envp.data(), dir_ ? dir_->c_str() : nullptr,
                           {streams[0], streams[1], streams[2]}, new_group_, ends_with_launcher_,
                           ::getpid(), *report, descriptor_limit()};
    auto pid = ends_with_launcher_
                   ? launcher_children().start(new_group_, [&] { return fork_child(setup); })
                   : fork_child(setup);
    if (!pid) return fail(pid.error());

    // The child's ends are the child's now; the report pipe ends at its exec.
    for (auto& end : child_ends) end.reset();
    report_write.reset();
    lifted_report.reset();
    int error = 0;
    ssize_t got;
    while ((got = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        (void)reap_ended(*pid);
        return fail(os_error_text(error));
    }
    return Child(*pid, std::move(parent_ends[1]), std::move(parent_ends[2]));
}

ChildCommand system_command(std::string_view program) {
    ChildCommand command(std::string(program), current_environment());
    const char* appdir = std::getenv("APPDIR");
    if (appdir && *appdir) {
        for (auto& edit : appimage_env_fixes(appdir, command.environment())) {
            if (edit.value) command.env(edit.name, std::move(*edit.value));
            else command.env_remove(edit.name);
        }
    }
    return command;
}

ChildCommand system_command(const char* program) { return system_command(std::string_view(program)); }
ChildCommand system_command(const std::string& program) { return system_command(std::string_view(program)); }
ChildCommand system_command(const std::filesystem::path& program) {
    return system_command(std::string_view(program.native()));
}

Result<ChildOutput> collect_output(ChildCommand command, std::optional<std::chrono::milliseconds> limit) {
    command.stdin_null().set_stdout(Stdio::pipe).set_stderr(Stdio::pipe);
    auto child = command.spawn();
    if (!child) return fail(child.error());
    return collect(*child, limit);
}

}  // namespace orvex
