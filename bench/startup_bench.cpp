// Start to page loaded: the launcher against a bare WebKitGTK window that loads
// the same built-in page, in one run on a private Xvfb display. Prints both
// medians, their ratio (goal: at most 1.2) and the peak resident memory of each
// process tree (the UI, web and network processes together).
//
//   cmake --build build --target orvex-recomp-launcher bench && build/bench/startup_bench
//
// The launcher must be a test build (it honours ORVEX_BENCH_EXIT_ON_LOAD).
#include "system/child_process.h"
#include "shell/assets.h"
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
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

// The bare window: GTK, a web view, the page scheme and nothing else.
int bare_window() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_new();
    register_page_scheme(context, embedded_assets());
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 732);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         std::fputs("loaded\n", stdout);
                         std::fflush(stdout);
                         gtk_main_quit();
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, (std::string(page_scheme) + "://localhost/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// Resident memory of a process and all its descendants, in bytes.
uint64_t tree_rss(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            children[parent].push_back(pid);
        }
        closedir(proc);
    }
    uint64_t total = 0;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        pid_t pid = todo.back();
        todo.pop_back();
        for (pid_t child : children[pid]) todo.push_back(child);
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        uint64_t kb;
        while (rollup >> key) {
            if (key == "Rss:" && rollup >> kb) {
                total += kb * 1024;
                break;
            }
            rollup.ignore(1 << 12, '\n');
        }
    }
    return total;
}

struct Run {
    double seconds = 0;
    uint64_t peak = 0;
};

Run measure(ChildCommand command) {
    Run run;
    auto start = Clock::now();
    auto child = command.stdin_null().set_stdout(Stdio::pipe).spawn();
    if (!child) {
        std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", command.program().c_str(), child.error().c_str());
        std::exit(1);
    }
    UniqueFd out = child->take_stdout();
    std::string seen;
    bool loaded = false;
    while (true) {
        run.peak = std::max(run.peak, tree_rss(child->pid()));
        pollfd fd{out.get(), POLLIN, 0};
        if (!loaded && ::poll(&fd, 1, 10) > 0) {
            char buffer[256];
            ssize_t n = ::read(out.get(), buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<size_t>(n));
            if (seen.find("loaded\n") != std::string::npos) {
                loaded = true;
                run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            }
            if (n <= 0 && !loaded) break;
        } else if (loaded) {
            ::usleep(10000);
        }
        auto ended = child->try_wait();
        if (!ended || *ended) break;
        if (std::chrono::duration<double>(Clock::now() - start).count() > 60) {
            (void)child->kill();
            break;
        }
    }
    if (!loaded) {
        std::fprintf(stderr, "startup_bench: %s never loaded its page\n", command.program().c_str());
        std::exit(1);
    }
    (void)child->wait();
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bare_window();

    // A private display.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 1;
    pid_t xvfb = ::fork();
    if (xvfb == 0) {
        ::setsid();
        std::string fd = std::to_string(pipe_fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string display;
    char c;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipe_fds[0]);
    if (display.empty()) {
        std::fprintf(stderr, "startup_bench: Xvfb did not start\n");
        return 1;
    }

    char home_template[] = "/tmp/orvex-bench-XXXXXX";
    std::string home = ::mkdtemp(home_template);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string launcher = std::string(ORVEX_BUILD_OUTPUT_DIR) + "/orvex-recomp-launcher";

    auto command = [&](const std::string& program, bool bare) {
        ChildCommand cmd = system_command(program);
        if (bare) cmd.arg("--bare-window");
        cmd.env("DISPLAY", ":" + display).env("HOME", home).env("XDG_DATA_HOME", home + "/data");
        cmd.env("ORVEX_BENCH_EXIT_ON_LOAD", "1");
        return cmd;
    };

    constexpr int rounds = 7;
    std::vector<double> launcher_times, bare_times, launcher_peaks, bare_peaks;
    measure(command(launcher, false));  // warm the caches
    measure(command(self, true));
    for (int i = 0; i < rounds; ++i) {
        Run l = measure(command(launcher, false));
        Run b = measure(command(self, true));
        launcher_times.push_back(l.seconds);
        bare_times.push_back(b.seconds);
        launcher_peaks.push_back(static_cast<double>(l.peak));
        bare_peaks.push_back(static_cast<double>(b.peak));
    }
    ::kill(-xvfb, SIGTERM);
    std::filesystem::remove_all(home);

    double lt = median(launcher_times), bt = median(bare_times);
    double lp = median(launcher_peaks) / 1e6, bp = median(bare_peaks) / 1e6;
    std::printf("start to page loaded, median of %d: launcher %.3f s, bare window %.3f s, ratio %.2f (goal <= 1.2)\n",
                rounds, lt, bt, lt / bt);
    std::printf("peak RSS of the process tree, median: launcher %.1f MB, bare window %.1f MB, ratio %.2f\n", lp, bp,
                lp / bp);
    return 0;
}
