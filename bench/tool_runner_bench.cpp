// One million protocol lines through the tool runner, against the same stand-in
// tool writing into /dev/null, in one run: prints the ratio of the two times
// (1.0 means the runner costs nothing) and the process's peak RSS after 10k and
// after 1M lines (flat memory: the second should match the first).
#include "buildrun/running.h"
#include "buildrun/tool_runner.h"
#include "common/app.h"
#include "system/child_process.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

using namespace orvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts events and drops them, as a page that keeps up would.
class CountingApp : public App {
public:
    std::filesystem::path resource_dir() const override { return {}; }
    std::shared_ptr<Running> running() const override { return running_; }
    void emit(const std::string&, std::string) override { ++events; }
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

double time_direct(const BuildTools& tools, const std::string& config) {
    ChildCommand command = system_command(tools.python);
    command.args(tool_arguments(tools.src, "tools.orvex.build_install", {}));
    command.current_dir(tools.src);
    command.env("ORVEX_CONFIG", config);
    command.env("PYTHONIOENCODING", "utf-8");
    command.stdin_null();
    command.set_stdout(Stdio::null);
    const auto start = Clock::now();
    auto child = command.spawn();
    if (!child || !child->wait()) {
        std::fprintf(stderr, "the stand-in did not run\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_runner(CountingApp& app, Running& running, const BuildTools& tools, const std::string& config) {
    const auto start = Clock::now();
    const auto result = run_tool_module(app, running, tools, config, "tools.orvex.build_install", {});
    if (!result) {
        std::fprintf(stderr, "the runner failed: %s\n", result.error().c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "orvex-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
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

    // The two alternate a few times and the best of each counts, so a busy
    // machine's noise falls on neither side alone.
    constexpr size_t kLines = 1'000'000;
    constexpr int kRounds = 3;
    set_lines(root / "install", kLines);
    double direct = 1e9, runner = 1e9, runner_cpu = 1e9;
    size_t events = 0;
    const auto cpu_seconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    for (int round = 0; round < kRounds; ++round) {
        direct = std::min(direct, time_direct(tools, config));
        const size_t before = app.events;
        const double cpu_before = cpu_seconds();
        runner = std::min(runner, time_runner(app, running, tools, config));
        runner_cpu = std::min(runner_cpu, cpu_seconds() - cpu_before);
        events = app.events - before;
    }
    const long rss_1m = peak_rss_kib();

    std::printf("lines: %zu, events and log lines: %zu\n", kLines, events);
    std::printf("stand-in into /dev/null: %.3f s (best of %d)\n", direct, kRounds);
    std::printf("through the tool runner: %.3f s (best of %d)\n", runner, kRounds);
    std::printf("the runner's own CPU time: %.3f s\n", runner_cpu);
    std::printf("ratio (goal >= 0.9): %.3f\n", direct / runner);
    std::printf("peak RSS after 10k lines: %ld KiB, after 1M lines: %ld KiB\n", rss_10k, rss_1m);

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
