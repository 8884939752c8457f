/*
 * run_bench installs handlers that only record SIGINT, SIGTERM or SIGHUP, and throw_if_stopped
 * turns that record into a Failure, so a benchmark unwinds through its owners' destructors;
 * run_bench then prints any exception and returns 1.
 */
#include "bench_run.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace orvex::bench {
namespace {

volatile sig_atomic_t stop_signal = 0;

void note_signal(int number) { stop_signal = number; }

void stop_on_signals() {
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

}  // namespace

void throw_if_stopped() {
    if (stop_signal != 0) throw Failure(std::string("stopped by ") + ::strsignal(stop_signal));
}

int run_bench(const char* name, const std::function<int()>& body) {
    stop_on_signals();
    try {
        const int code = body();
        // A signal that arrives after the body's last check still makes the run fail.
        throw_if_stopped();
        return code;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

}  // namespace orvex::bench
