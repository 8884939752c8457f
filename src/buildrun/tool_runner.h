#pragma once
// Runs one module of the game code's build tools as a child process and turns
// its output into build events, its error stream into log lines and the failure
// text, and its end into the run's result.
#include "buildrun/builder_location.h"
#include "buildrun/running.h"
#include "common/app.h"
#include "common/result.h"
#include "common/unique_fd.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Given to the interpreter with -c: puts the game-code folder first on the module
// path and runs the module as `python -m` would, with the rest as its arguments.
inline constexpr std::string_view tool_launch_script =
    "import runpy, sys; sys.path.insert(0, sys.argv[1]); m = sys.argv[2]; sys.argv = [m] + sys.argv[3:]; "
    "runpy.run_module(m, run_name='__main__', alter_sys=True)";

// The interpreter's arguments that run `module` of the game code in `src`.
std::vector<std::string> tool_arguments(const std::string& src, const std::string& module,
                                        const std::vector<std::string>& args);

// "cancelled" when a cancel came before or during the run; the tool's last error
// lines (or "<module> failed") when it failed.
Status run_tool_module(App& app, Running& running, const BuildTools& tools, const std::string& config,
                       const std::string& module, const std::vector<std::string>& args);

// Logs every line of the tool's error stream and answers the last 8, each cut to
// `log_line_limit`, joined by "\n".
std::string stderr_tail_reader(App& app, UniqueFd pipe);

}  // namespace orvex
