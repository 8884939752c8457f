// One million protocol lines through the tool runner, against the same stand-in
// tool writing into /dev/null and into a pipe drained by `cat`, in one run: prints
// the ratio of the times against each (1.0 means the runner costs nothing more
// than that reader) and the process's peak RSS after 10k and after 1M lines (flat
// memory: the second should match the first).
#include "bench_run.h"
#include "buildrun/running.h"
#include "buildrun/tool_runner.h"
#include "common/app.h"
#include "support/temp_dir.h"
#include "system/child_process.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace orvex;
using bench::Failure;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts events and drops them, as a page that keeps up would.
class CountingApp : public App {
public:
    std::filesystem::path resource_dir() const override { return {}; }
    std::shared_ptr<Running> running() const override { return running_; }
    void emit(const std::string&, std::string) override { ++events; }
    void emit_gathered(const std::string&, std::function<std::string()> take) override {
        if (!take().empty()) ++events;
    }
    void show_window() override {}
    void hide_window() override {}
    void minimise_window() override {}
    std::optional<std::string> choose_folder(const std::string&) override { return std::nullopt; }
    // The runner is timed on the calling thread; it starts no long task.
    Status start_thread(std::string, std::function<void()>) override { return fail("no threads here"); }
    void exit(int) override {}
    std::atomic<size_t> events{0};

private:
    std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void set_lines(const fs::path& install, size_t lines) {
    std::ofstream(install / "stand-in.scenario") << "lines:" << lines << "\n";
}

// The stand-in as the runner starts it.
ChildCommand stand_in(const BuildTools& tools, const std::string& config) {
    ChildCommand command = system_command(tools.python);
    command.args(tool_arguments(tools.src, "tools.orvex.build_install", {}));
    command.current_dir(tools.src);
    command.env("ORVEX_CONFIG", config);
    command.env("PYTHONIOENCODING", "utf-8");
    command.stdin_null();
    return command;
}

double time_child(ChildCommand command) {
    const auto start = Clock::now();
    auto child = command.spawn();
    if (!child) throw Failure("cannot start " + command.program() + ": " + child.error());
    auto status = child->wait();
    if (!status || !status->success()) throw Failure("the stand-in did not run to its end");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_into_null(const BuildTools& tools, const std::string& config) {
    ChildCommand command = stand_in(tools, config);
    command.set_stdout(Stdio::null);
    return time_child(std::move(command));
}

// The same command line, its output piped into `cat > /dev/null`.
double time_into_pipe(const BuildTools& tools, const std::string& config) {
    const ChildCommand tool = stand_in(tools, config);
    ChildCommand command("bash", tool.environment());
    command.args({"-c", "set -o pipefail; \"$@\" | cat >/dev/null", "bench", tool.program()});
    command.args(tool.arguments());
    command.current_dir(tools.src);
    command.stdin_null();
    return time_child(std::move(command));
}

double time_runner(CountingApp& app, Running& running, const BuildTools& tools, const std::string& config) {
    const auto start = Clock::now();
    const auto result = run_tool_module(app, running, tools, config, "tools.orvex.build_install", {});
    if (!result) throw Failure("the runner failed: " + result.error());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int compare() {
    const testing::TempDir temp;
    const fs::path& root = temp.path();
    const fs::path fixture = fs::path(__FILE__).parent_path().parent_path() / "tests/fixtures/game_code";
    fs::copy(fixture, root / "code", fs::copy_options::recursive);
    fs::create_directories(root / "install");
    const std::string config = (root / "install/config.toml").string();
    // With the tools folder set the byte-code cache goes into the install folder.
    const BuildTools tools{"python3", (root / "code").string(), (root / "tools").string()};

    CountingApp app;
    Running running;

    set_lines(root / "install", 10'000);
    (void)time_runner(app, running, tools, config);  // warms the byte-code cache
    const long rss_10k = peak_rss_kib();

    // The three alternate a few times and the best of each counts, so a busy
    // machine's noise falls on neither side alone.
    constexpr size_t kLines = 1'000'000;
    constexpr int kRounds = 3;
    set_lines(root / "install", kLines);
    double direct = 1e9, piped = 1e9, runner = 1e9, runner_cpu = 1e9;
    size_t events = 0;
    const auto cpu_seconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    for (int round = 0; round < kRounds; ++round) {
        bench::throw_if_stopped();
        direct = std::min(direct, time_into_null(tools, config));
        piped = std::min(piped, time_into_pipe(tools, config));
        const size_t before = app.events;
        const double cpu_before = cpu_seconds();
        runner = std::min(runner, time_runner(app, running, tools, config));
        runner_cpu = std::min(runner_cpu, cpu_seconds() - cpu_before);
        events = app.events - before;
    }
    const long rss_1m = peak_rss_kib();

    std::printf("lines: %zu, events and log lines: %zu\n", kLines, events);
    std::printf("stand-in into /dev/null: %.3f s (best of %d)\n", direct, kRounds);
    std::printf("stand-in into a pipe drained by cat: %.3f s (best of %d)\n", piped, kRounds);
    std::printf("through the tool runner: %.3f s (best of %d)\n", runner, kRounds);
    std::printf("the runner's own CPU time: %.3f s\n", runner_cpu);
    std::printf("ratio /dev/null/runner (goal >= 0.9): %.3f\n", direct / runner);
    std::printf("ratio cat pipe/runner: %.3f\n", piped / runner);
    std::printf("peak RSS after 10k lines: %ld KiB, after 1M lines: %ld KiB\n", rss_10k, rss_1m);
    return 0;
}

}  // namespace

int main() { return bench::run_bench("tool_runner_bench", compare); }
