/*
 * Finds the launcher's children named as WebKit's network process by reading /proc. It then polls
 * them until they have ended or the limit has passed, dispatching the default GLib main context
 * meanwhile so that its child watch can reap them.
 */
#include "shell/network_process.h"

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace orvex {

namespace {

// A child that has ended is a zombie until GLib's child watch reaps it.
bool is_live_child(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name in /proc/<pid>/stat is in parentheses and may contain spaces or ')', so the state
    // is read after the last ')': in "12 (a b) Z", close+2 holds 'Z'. A missing file reads as not
    // alive.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool any_alive(const std::vector<pid_t>& helpers) {
    for (pid_t pid : helpers)
        if (is_live_child(pid)) return true;
    return false;
}

}  // namespace

std::vector<pid_t> network_processes() {
    std::vector<pid_t> out;
    std::string self = std::to_string(::getpid());
    // This file lists only the children of the main thread's task.
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    pid_t pid = 0;
    while (children >> pid) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        // comm holds at most 15 bytes of a process name, so a prefix is matched.
        if (name.starts_with("WebKitNetwork")) out.push_back(pid);
    }
    return out;
}

void wait_for_helpers(const std::vector<pid_t>& helpers, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Dispatches every ready source without blocking, then checks the helpers and sleeps 10 ms
        // before the next round.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        if (!any_alive(helpers)) return;
        g_usleep(10000);
    }
}

}  // namespace orvex
