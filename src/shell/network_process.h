#pragma once
// WebKit's network process writes the page's local storage a moment after the
// page changes it, and dies with the launcher. These find it among the
// launcher's children and wait for it to end once the web context is let go.
#include <sys/types.h>

#include <chrono>
#include <vector>

namespace orvex {

// The launcher's own children that are WebKit's network process.
std::vector<pid_t> network_processes();

// Runs the main context until every one of `helpers` has ended, or `limit` has
// passed.
void wait_for_helpers(const std::vector<pid_t>& helpers, std::chrono::milliseconds limit);

}  // namespace orvex
