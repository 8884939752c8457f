#pragma once
// Memory and CPU time of a process together with everything it started (the web
// view's web and network processes).
#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace orvex::bench {

// The proportional set size (each shared page split between the processes that
// map it) of `root` and all its descendants, in bytes.
uint64_t tree_pss(pid_t root);

// The first descendant of `root` whose program name is `name` (as the kernel keeps
// it: cut to 15 characters); 0 while there is none.
pid_t find_descendant(pid_t root, std::string_view name);

// The CPU time, user and system, of every thread of `pid` so far, in seconds;
// negative once the process is gone.
double cpu_seconds(pid_t pid);

}  // namespace orvex::bench
