#pragma once
// Small services over outside programs, each started through `system_command`.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace orvex {

// Hands `target` (a link or a path) to the desktop's opener, xdg-open, and returns
// at once; only a failure to start it is reported (the operating system's error
// text). The opener is not waited for; it is reaped in the background when it ends.
Status open_with_system(std::string_view target);
Status open_with_system(const char* target);
Status open_with_system(const std::string& target);
Status open_with_system(const std::filesystem::path& target);

// Bytes available on the file system holding `folder` (an existing folder), as df
// reports them; none when df cannot be run or its answer cannot be read.
std::optional<uint64_t> free_bytes(const std::filesystem::path& folder);
// The available bytes from df's output: the second line, trimmed, as a number.
std::optional<uint64_t> parse_df_avail(std::string_view output);

// The program name of an outside tool such as curl.
std::string tool_program(std::string_view name);
// The Python interpreter of the unzip step and of the build tools.
std::string python_program();

// Unpacks `zip` into `folder` with Python's zipfile; true when Python exited with 0.
// Python stops, failing, once it has unpacked more than `budget` bytes.
bool unzip_with_python(const std::filesystem::path& zip, const std::filesystem::path& folder, uint64_t budget);

// Sends SIGKILL to the process group `pid` through kill(1) and waits for kill; the
// outcome is not looked at.
void kill_process_group(pid_t pid);

// Whether a process named exactly `name` runs (pgrep -x).
bool process_named_running(std::string_view name);
// Whether a process named exactly like the built game runs.
bool game_process_running();

// Reads the pipe to its end and closes it; the text when it is valid UTF-8, else
// the empty text. A read error ends the reading.
std::string read_pipe_to_end(UniqueFd pipe);

// The launcher's own executable, as /proc/self/exe names it.
std::optional<std::filesystem::path> launcher_executable();
// The launcher's own uninstaller beside its executable, when that is a file.
std::optional<std::filesystem::path> launcher_uninstaller();
// The same for an executable at `executable`.
std::optional<std::filesystem::path> uninstaller_beside(const std::filesystem::path& executable);

}  // namespace orvex
