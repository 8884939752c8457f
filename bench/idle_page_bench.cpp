// The idle page's cost: the web process's CPU time over 30 s while the launcher
// sits untouched on its Home page (the slideshow moving) and on its Ready page,
// each against the same launcher with the slideshow stopped (the system asking
// for reduced motion, which stops it), in one run on a private Xvfb display.
// CPU time rather than wall time, so that other work on the machine changes the
// figures little; the load average is printed beside them. Goal: a ratio of at
// most 1.5 on each page.
//
//   cmake --build build-test --target idle_page_bench && build-test/bench/idle_page_bench
#include "bench_run.h"
#include "private_display.h"
#include "process_tree.h"
#include "support/temp_dir.h"
#include "system/child_process.h"
#include "shell/assets.h"

#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace orvex;
using bench::Failure;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);
// The page has settled once it has run at least this long and then spent a whole
// second nearly idle (a loaded machine can stretch loading and drawing a lot).
constexpr auto kSettle = std::chrono::seconds(8);
constexpr double kQuietSecond = 0.05;
constexpr auto kMeasured = std::chrono::seconds(30);

enum class Page { home, ready };

const char* page_name(Page page) { return page == Page::home ? "Home" : "Ready"; }

// A built install the Ready screen can draw: a game that answers nothing, and
// the game's icon, which the screen's band shows blurred.
std::string fake_install(const testing::TempDir& home) {
    const auto install = home / "Games" / "ORVEX Recomp";
    const auto game = install / "work" / "build" / "orvex";
    testing::write_file(game, "#!/bin/sh\n");
    std::filesystem::permissions(game, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    const EmbeddedAsset* picture = find_asset(embedded_assets(), "/hero/3-dusk.jpg");
    if (!picture) throw Failure("the built-in pictures are missing");
    auto bytes = decompress_asset(*picture);
    if (!bytes) throw Failure(bytes.error());
    testing::write_file(install / "work" / "icon" / "icon.jpg", *bytes);
    return install.string();
}

// The saved state of a built install, so that the launcher opens on Ready.
void save_state(const testing::TempDir& home, const std::string& install) {
    const nlohmann::ordered_json state = {
        {"install", install},      {"mode", "files"},       {"paths", nlohmann::json::object()},
        {"saves", "install"},      {"fsr", false},          {"dlss", false},
        {"freeUp", false},         {"desktop", false},      {"startMenu", false},
        {"originalsOffered", true}, {"onPlay", "hide"},     {"mods", true},
        {"showLog", false},        {"controlsHint", true},  {"cheats", true},
        {"straightToGame", false}, {"disabledMods", nlohmann::json::array()}, {"icon", nullptr},
    };
    testing::write_file(home / "data" / "ORVEXRecomp" / "launcher.json", state.dump());
}

// GTK hands this to the page as prefers-reduced-motion.
void ask_for_reduced_motion(const testing::TempDir& home) {
    testing::write_file(home / ".config" / "gtk-3.0" / "settings.ini", "[Settings]\ngtk-enable-animations=0\n");
}

// Ends the child's whole process group (the web and network processes too) and
// reaps it.
struct GroupEnd {
    Child& child;
    ~GroupEnd() {
        ::kill(-child.pid(), SIGKILL);
        (void)child.wait();
    }
};

void pause_for(std::chrono::seconds span, const Child& child, pid_t web) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        bench::throw_if_stopped();
        if (bench::cpu_seconds(web) < 0 || bench::cpu_seconds(child.pid()) < 0)
            throw Failure("the launcher ended while it was measured");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The web process's CPU seconds over the measured span, once the page has settled.
double idle_cpu(const bench::PrivateDisplay& display, Page page, bool still) {
    const testing::TempDir home;
    ChildCommand command = system_command(std::string(ORVEX_BUILD_OUTPUT_DIR) + "/orvex-recomp-launcher");
    command.env("DISPLAY", display.name()).env("HOME", home.text()).env("XDG_DATA_HOME", home.text() + "/data");
    // Offline: the releases feed is a file that is not there.
    command.env("ORVEX_UPDATE_FEED", home.text() + "/no-feed.json");
    if (page == Page::home) command.env("ORVEX_LAUNCHER_SCREEN", "home");  // without the welcome popup
    if (page == Page::ready) save_state(home, fake_install(home));
    if (still) ask_for_reduced_motion(home);

    auto child = command.stdin_null().set_stdout(Stdio::null).set_stderr(Stdio::null).new_process_group().spawn();
    if (!child) throw Failure("cannot start the launcher: " + child.error());
    const GroupEnd end{*child};
    pid_t web = 0;
    for (const auto start = Clock::now(); web == 0; web = bench::find_descendant(child->pid(), "WebKitWebProcess")) {
        bench::throw_if_stopped();
        if (Clock::now() - start > kPatience) throw Failure("the launcher started no web process within a minute");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pause_for(kSettle, *child, web);
    for (const auto start = Clock::now();;) {
        const double at = bench::cpu_seconds(web);
        pause_for(std::chrono::seconds(1), *child, web);
        if (bench::cpu_seconds(web) - at < kQuietSecond) break;
        if (Clock::now() - start > kPatience) throw Failure("the page did not settle within a minute");
    }
    const double before = bench::cpu_seconds(web);
    pause_for(kMeasured, *child, web);
    return bench::cpu_seconds(web) - before;
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " on " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs";
}

int compare() {
    const bench::PrivateDisplay display;
    display.park_pointer();  // a pointer resting on the slideshow holds it
    std::printf("load average before: %s\n", load_average().c_str());
    for (const Page page : {Page::home, Page::ready}) {
        const double moving = idle_cpu(display, page, false);
        const double still = idle_cpu(display, page, true);
        std::printf("%s page, web process CPU over %lld s: %.2f s, slideshow stopped %.2f s, ratio %.2f (goal <= 1.5)\n",
                    page_name(page), static_cast<long long>(kMeasured.count()), moving, still,
                    moving / std::max(still, 0.01));
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", load_average().c_str());
    return 0;
}

}  // namespace

int main() { return bench::run_bench("idle_page_bench", compare); }
