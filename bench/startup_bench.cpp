// Start to first paint: the launcher against a bare WebKitGTK window that loads
// the same built-in page, in one run on a private Xvfb display. Prints the medians
// to the page's first paint (goal: a ratio of at most 1.2) and to its load, and the
// peak memory of each process tree (the UI, web and network processes together)
// as proportional set size, so pages the processes share are counted once.
//
//   cmake --build build-test --target startup_bench && build-test/bench/startup_bench
//
// The launcher must be a test build (it honours ORVEX_BENCH_EXIT_ON_LOAD).
#include "bench_run.h"
#include "private_display.h"
#include "process_tree.h"
#include "support/temp_dir.h"
#include "system/child_process.h"
#include "shell/assets.h"
#include "shell/first_paint.h"
#include "shell/schemes.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orvex;
using bench::Failure;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);

// The bare window: GTK, a web view, the page scheme and nothing else.
int bare_window() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_new();
    register_page_scheme(context, embedded_assets());
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 732);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         std::fputs("loaded\n", stdout);
                         std::fflush(stdout);
                         print_when_painted(view, [] { gtk_main_quit(); });
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, (std::string(page_scheme) + "://localhost/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

struct Run {
    double loaded = 0;
    double painted = 0;
    uint64_t peak_pss = 0;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Ends the child's whole process group unless it has ended by itself, and reaps it.
struct GroupEnd {
    Child& child;
    ~GroupEnd() {
        if (auto ended = child.try_wait(); ended && *ended) return;
        ::kill(-child.pid(), SIGKILL);
        (void)child.wait();
    }
};

Run measure(ChildCommand command) {
    const auto start = Clock::now();
    auto child = command.stdin_null().set_stdout(Stdio::pipe).new_process_group().spawn();
    if (!child) throw Failure("cannot start " + command.program() + ": " + child.error());
    const GroupEnd end{*child};
    const UniqueFd out = child->take_stdout();
    Run run;
    std::string seen;
    bool open = true;
    while (run.painted == 0) {
        bench::throw_if_stopped();
        run.peak_pss = std::max(run.peak_pss, bench::tree_pss(child->pid()));
        pollfd ready{out.get(), POLLIN, 0};
        if (open && ::poll(&ready, 1, 10) > 0) {
            char buffer[256];
            const ssize_t n = ::read(out.get(), buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<size_t>(n));
            open = n > 0;
        }
        if (run.loaded == 0 && seen.find("loaded\n") != std::string::npos) run.loaded = seconds_since(start);
        if (seen.find("painted\n") != std::string::npos) run.painted = seconds_since(start);
        if (run.painted == 0 && !open) throw Failure(command.program() + " ended before it painted its page");
        if (Clock::now() - start > kPatience)
            throw Failure(command.program() + " did not paint its page within a minute");
    }
    // It ends by itself; what it holds until then counts as well.
    while (true) {
        auto ended = child->try_wait();
        if (!ended || *ended) break;
        run.peak_pss = std::max(run.peak_pss, bench::tree_pss(child->pid()));
        ::usleep(10000);
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_pair(const char* what, const char* unit, double launcher, double bare, const char* goal) {
    std::printf("%s: launcher %.3f %s, bare window %.3f %s, ratio %.2f%s\n", what, launcher, unit, bare, unit,
                launcher / bare, goal);
}

int compare() {
#ifndef ORVEX_TEST_BUILD
    throw Failure("needs a test build (configure with -DORVEX_TEST_BUILD=ON, or run bash scripts/bench.sh)");
#endif
    const bench::PrivateDisplay display;
    const testing::TempDir home;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string launcher = std::string(ORVEX_BUILD_OUTPUT_DIR) + "/orvex-recomp-launcher";

    auto command = [&](const std::string& program, bool bare) {
        ChildCommand cmd = system_command(program);
        if (bare) cmd.arg("--bare-window");
        cmd.env("DISPLAY", display.name()).env("HOME", home.text()).env("XDG_DATA_HOME", home.text() + "/data");
        cmd.env("ORVEX_BENCH_EXIT_ON_LOAD", "1");
        return cmd;
    };

    constexpr int kRounds = 7;
    std::vector<double> painted[2], loaded[2], pss[2];
    (void)measure(command(launcher, false));  // warms the caches
    (void)measure(command(self, true));
    for (int round = 0; round < kRounds; ++round) {
        // Alternating, so a busy machine's noise falls on neither side alone.
        for (int bare = 0; bare < 2; ++bare) {
            const Run run = measure(command(bare ? self : launcher, bare));
            painted[bare].push_back(run.painted);
            loaded[bare].push_back(run.loaded);
            pss[bare].push_back(static_cast<double>(run.peak_pss) / 1e6);
        }
    }
    std::printf("median of %d runs each\n", kRounds);
    print_pair("start to first paint", "s", median(painted[0]), median(painted[1]), " (goal <= 1.2)");
    print_pair("start to page loaded", "s", median(loaded[0]), median(loaded[1]), "");
    print_pair("peak PSS of the process tree", "MB", median(pss[0]), median(pss[1]), "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bare_window();
    return bench::run_bench("startup_bench", compare);
}
