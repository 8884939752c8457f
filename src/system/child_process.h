#pragma once
// Every program the launcher starts goes through `system_command`: an explicit
// program, argument list, working folder and environment, started with fork and
// exec (never through a shell). When the launcher runs from an AppImage the
// environment loses the AppImage's own entries, so the system's Python, curl or the
// built game do not pick up the bundled libraries and settings. A child gets its
// three standard streams and no other descriptor of the launcher's.
//
// A child ends with the launcher unless it is marked to outlive it: the kernel
// kills it when the thread that started it ends (the launcher killed outright
// included), and the launcher ends it, with the process group it leads, before
// it exits on its own. Such a child must be waited for by the thread that started
// it, or by one that lives at least as long.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace orvex {

// Variables in their order, names and values as raw bytes.
using Environment = std::vector<std::pair<std::string, std::string>>;

// The process's own environment as it is now.
Environment current_environment();

// A variable set to a new value, or removed when `value` is empty.
struct EnvEdit {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const EnvEdit&) const = default;
};

// The edits that strip an AppImage mount `appdir` out of `environment`, in the
// order of its variables.
std::vector<EnvEdit> appimage_env_fixes(std::string_view appdir, const Environment& environment);

enum class Stdio { inherit, null, pipe };

// How a child ended, kept as the raw wait status.
struct ExitStatus {
    int raw = 0;

    // The exit code when the child exited normally.
    std::optional<int> code() const;
    // The signal that ended it, when one did.
    std::optional<int> signal() const;
    bool success() const { return code() == 0; }
};

// A started child: its process ID and the parent's ends of its pipes. A child
// dropped before it was reaped is reaped by a background thread, so none is left
// as a zombie and none is waited for by the dropping thread.
class Child {
public:
    Child(pid_t pid, UniqueFd out, UniqueFd err);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    // The read ends of the piped output and error streams (empty when not piped
    // or already taken).
    UniqueFd take_stdout() { return std::move(out_); }
    UniqueFd take_stderr() { return std::move(err_); }

    // Blocks until the child ends and reaps it. Once reaped, gives the same status again.
    Result<ExitStatus> wait();
    // Reaps the child if it has ended; none while it still runs.
    Result<std::optional<ExitStatus>> try_wait();
    // Blocks until the child ends but leaves it unreaped: its process ID (and so its
    // process group) cannot be reused until `wait` is called, so signalling the group
    // stays safe in between.
    Status wait_without_reaping();
    // Whether the child has ended, without reaping it.
    Result<bool> has_exited();
    // SIGKILL to the child itself; nothing once it has been reaped.
    Status kill();

private:
    void reap_in_background();

    pid_t pid_ = -1;
    bool reaped_ = false;
    ExitStatus status_;
    UniqueFd out_;
    UniqueFd err_;
};

// What a collected child wrote, and how it ended.
struct ChildOutput {
    std::string out;
    std::string err;
    ExitStatus status;
    // The time limit passed: the child was killed and the output is what came before.
    bool timed_out = false;
};

// Reads the child's piped output and error streams together until both end (so
// neither pipe fills up and blocks the child), then reaps it. With a limit, a child
// still running when it passes is killed and reaped, and the result says so;
// `at_limit`, when given, is called with its process ID first, while it cannot yet
// be reused (to kill the process group of a child that leads one).
Result<ChildOutput> collect(Child& child, std::optional<std::chrono::milliseconds> limit = std::nullopt,
                            const std::function<void(pid_t)>& at_limit = {});

class ChildCommand {
public:
    ChildCommand(std::string program, Environment environment);

    ChildCommand& arg(std::string value);
    ChildCommand& args(const std::vector<std::string>& values);
    ChildCommand& current_dir(std::string folder);
    // Sets a variable (in place when it exists, else at the end) or removes it.
    ChildCommand& env(std::string_view name, std::string value);
    ChildCommand& env_remove(std::string_view name);
    // Standard input from the null device instead of the launcher's own.
    ChildCommand& stdin_null();
    // Standard input read from `fd`, which stays the caller's and must stay open
    // until the child has started.
    ChildCommand& stdin_from(int fd);
    ChildCommand& set_stdout(Stdio how);
    ChildCommand& set_stderr(Stdio how);
    // The child becomes the leader of a new process group, so one kill of the group
    // reaches the processes it starts as well.
    ChildCommand& new_process_group();
    // The child is not the launcher's to end: it keeps running when the launcher
    // ends (the game, the desktop's opener, an installer).
    ChildCommand& outlives_launcher();

    const std::string& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return args_; }
    const Environment& environment() const { return env_; }
    std::optional<std::string> env_value(std::string_view name) const;

    // Starts the child; on failure the operating system's error text. A bare program
    // name is looked up in the PATH of the child's environment, not the launcher's.
    Result<Child> spawn() const;

private:
    std::string program_;
    std::vector<std::string> args_;
    std::optional<std::string> dir_;
    Environment env_;
    bool stdin_null_ = false;
    int stdin_fd_ = -1;
    Stdio stdout_ = Stdio::inherit;
    Stdio stderr_ = Stdio::inherit;
    bool new_group_ = false;
    bool ends_with_launcher_ = true;
};

// A child command for `program` with no arguments, the launcher's environment and,
// when APPDIR is set and not empty, the AppImage clean-up applied. The environment
// is read afresh at every call.
ChildCommand system_command(std::string_view program);
ChildCommand system_command(const char* program);
ChildCommand system_command(const std::string& program);
ChildCommand system_command(const std::filesystem::path& program);

// Runs the command with an empty standard input and both output streams piped, and
// collects them; fails only when it cannot be started (or waited for).
Result<ChildOutput> collect_output(ChildCommand command,
                                   std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace orvex
