#include "buildrun/tool_runner.h"

#include "buildrun/build_lock.h"
#include "buildrun/build_log.h"
#include "buildrun/line_cut.h"
#include "buildrun/line_reader.h"
#include "buildrun/tool_protocol.h"
#include "common/file_tests.h"
#include "common/path_text.h"
#include "system/child_process.h"
#include "system/system_services.h"

#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace orvex {
namespace {

constexpr size_t kTailLines = 8;

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ' ';
        text += args[i];
    }
    return text;
}

// Empties the child slot when the run is over, however it ends, so a cancel can
// never signal a process number that is no longer the tool's.
struct SlotGuard {
    Running& running;
    ~SlotGuard() {
        std::lock_guard lock(running.child_lock);
        running.child.reset();
    }
};

// Stores the tool in the slot and, in the same step under the lock, looks at the
// cancel flag once more: a cancel sent while the tool was being started found an
// empty slot and killed nothing, so the group is killed here in its place.
void put_in_slot(Running& running, pid_t pid) {
    std::lock_guard lock(running.child_lock);
    running.child = pid;
    if (running.cancel.load()) kill_process_group(pid);
}

ChildCommand tool_command(const BuildTools& tools, const std::string& config, const std::string& module,
                          const std::vector<std::string>& args) {
    ChildCommand command = system_command(tools.python);
    command.args(tool_arguments(tools.src, module, args));
    command.current_dir(tools.src);
    command.env("ORVEX_CONFIG", config);
    command.env("ORVEX_PROGRESS", "1");
    command.env("ORVEX_PROGRESS_FILES", "1");
    command.env("PYTHONIOENCODING", "utf-8");
    if (tools.tools) {
        command.env_remove("CC");
        command.env("PYTHONPYCACHEPREFIX", join_path(join_path(parent_path(config).value_or(""), "work"), "pycache"));
        const std::string sdl3 = join_path(parent_path(*tools.tools).value_or(""), "sdl3");
        if (is_folder(sdl3)) command.env("ORVEX_SDL3_DIR", sdl3);
    }
    command.set_stdout(Stdio::pipe);
    command.set_stderr(Stdio::pipe);
    // The tool leads a process group of its own, so a cancel's group kill reaches
    // everything it started too.
    command.new_process_group();
    return command;
}

void handle_output_line(App& app, std::string_view line) {
    auto meaning = read_tool_line(line);
    switch (meaning.kind) {
        case ToolLine::event: emit_build_event(app, meaning.build_event); break;
        case ToolLine::log: emit_build_log(app, line); break;
        case ToolLine::dropped: break;
    }
}

}  // namespace

std::vector<std::string> tool_arguments(const std::string& src, const std::string& module,
                                        const std::vector<std::string>& args) {
    std::vector<std::string> all{"-u", "-c", std::string(tool_launch_script), src, module};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

Status run_tool_module(App& app, Running& running, const BuildTools& tools, const std::string& config,
                       const std::string& module, const std::vector<std::string>& args) {
    if (running.cancel.load()) return fail("cancelled");

    ChildCommand command = tool_command(tools, config, module, args);
    lend_build_lock(command, running);
    emit_build_log(app, "> python -m " + module + " " + joined(args));
    auto started = command.spawn();
    if (!started) return fail("couldn't start Python (" + started.error() + ")");
    Child child = std::move(started.value());
    UniqueFd out = child.take_stdout();
    UniqueFd err = child.take_stderr();

    SlotGuard slot{running};
    put_in_slot(running, child.pid());

    // The error stream is read on a thread of its own so that neither pipe can
    // fill up and stall the tool. A reader that fails gives an empty tail.
    std::packaged_task<std::string()> read_errors(
        [&app, pipe = std::move(err)]() mutable { return stderr_tail_reader(app, std::move(pipe)); });
    std::future<std::string> tail_future = read_errors.get_future();
    std::thread error_reader(std::move(read_errors));

    LineReader output(std::move(out));
    while (const auto line = output.next()) handle_output_line(app, *line);
    output.close();

    error_reader.join();
    std::string tail;
    try {
        tail = tail_future.get();
    } catch (...) {
    }

    // Wait for the end without reaping, outside the lock: a cancel meanwhile still
    // finds the process number unused by anyone else. Then take the child out of
    // the slot and reap it under the lock, so no cancel can signal it afterwards.
    (void)child.wait_without_reaping();
    Result<ExitStatus> status = fail("not waited");
    {
        std::lock_guard lock(running.child_lock);
        running.child.reset();
        status = child.wait();
    }

    if (running.cancel.load()) return fail("cancelled");
    if (status.ok() && status->raw == 0) return {};
    if (!tail.empty()) return fail(tail);
    return fail(module + " failed");
}

std::string stderr_tail_reader(App& app, UniqueFd pipe) {
    LineReader reader(std::move(pipe));
    std::deque<std::string> kept;
    while (const auto line = reader.next()) {
        emit_build_log(app, *line);
        kept.push_back(cut_line(*line, log_line_limit));
        if (kept.size() > kTailLines) kept.pop_front();
    }
    reader.close();
    std::string tail;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) tail += '\n';
        tail += kept[i];
    }
    return tail;
}

}  // namespace orvex
