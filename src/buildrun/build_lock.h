#pragma once
// A build holds a lock on a file in its install folder for as long as any of its
// processes runs. The launcher takes it when the build starts; each tool gets the
// locked file as its standard input (the file stays empty, so a tool reads nothing
// from it, as from the null device), and every process a tool starts that keeps
// that input holds the lock too. So a launcher that finds the lock taken knows that
// a build still works in the folder, also one whose launcher has gone, without
// trusting any record of it.
#include "buildrun/running.h"
#include "common/unique_fd.h"
#include "system/child_process.h"

#include <optional>
#include <string>

namespace orvex {

// Inside work/, which the build makes and an uninstall removes whole.
inline constexpr const char* build_lock_file = "work/build.lock";

// The install's build lock, taken; none while another build holds it. An empty
// descriptor when the lock file cannot be made: the build goes on without it and
// meets the same fault when it makes its folders.
std::optional<UniqueFd> take_build_lock(const std::string& install);

// Lends the build's lock to a tool of the build as its standard input; a build
// without one gives the null device.
void lend_build_lock(ChildCommand& command, const Running& running);

}  // namespace orvex
