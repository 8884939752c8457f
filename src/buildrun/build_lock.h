#pragma once
// A build holds a lock on a file in its install folder for as long as any of its
// processes runs. The launcher takes it when the build starts; each tool gets the
// locked file as its standard input (the file stays empty, so a tool reads nothing
// from it, as from the null device), and every process a tool starts that keeps
// that input holds the lock too. So a launcher that finds the lock taken knows that
// a build still works in the folder, also one whose launcher has gone, without
// trusting any record of it.
#include "buildrun/running.h"
#include "common/result.h"
#include "common/unique_fd.h"
#include "system/child_process.h"

#include <string>
#include <string_view>

namespace orvex {

// Inside work/, which the build makes and an uninstall removes whole.
inline constexpr const char* build_lock_folder = "work";
inline constexpr const char* build_lock_name = "build.lock";
inline constexpr const char* build_lock_file = "work/build.lock";

inline constexpr std::string_view build_already_running = "a build is already running";

// The install's build lock, taken for a new build; work/ and the lock file are
// made where missing. Nothing is followed or made through a link: work/ must be a
// folder of the install folder's own and the lock a regular file, so that nothing
// outside the install folder is ever made or locked. The error is
// build_already_running while another build holds the lock, otherwise a sentence
// naming what is in the way; without the lock no build may start.
Result<UniqueFd> take_build_lock(const std::string& install);

// Whether any process holds the install's build lock: a build of this launcher or
// of another, or a process that such a build started. Only looks: nothing is made,
// and a missing lock file means that no build works there.
bool build_lock_held(const std::string& install);

// Lends the build's lock to a tool of the build as its standard input; a build
// without one gives the null device.
void lend_build_lock(ChildCommand& command, const Running& running);

}  // namespace orvex
