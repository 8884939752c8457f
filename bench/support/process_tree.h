#pragma once
// Memory of a process together with everything it started (the web view's web
// and network processes), counted the way the system shares it out.
#include <sys/types.h>

#include <cstdint>

namespace orvex::bench {

// The proportional set size (each shared page split between the processes that
// map it) of `root` and all its descendants, in bytes.
uint64_t tree_pss(pid_t root);

}  // namespace orvex::bench
