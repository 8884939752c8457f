#pragma once
// The frame of every benchmark's main: failures and Ctrl-C or a termination
// signal end it through its normal return path, so that what it started (a
// display server, children, temporary folders) is cleaned up by its owners.
#include <functional>
#include <stdexcept>

namespace orvex::bench {

// A benchmark that cannot go on throws this with the sentence to print.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs `body` with SIGINT, SIGTERM and SIGHUP turned into a request to stop;
// prints "<name>: <reason>" and gives 1 when it fails or is stopped.
int run_bench(const char* name, const std::function<int()>& body);

// Throws once one of those signals has come; benchmarks call it between steps.
void throw_if_stopped();

}  // namespace orvex::bench
