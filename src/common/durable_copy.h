#pragma once
// Copies that outlive a power loss. A file system keeps what is written in memory
// for a while, and may put a file's name on disk long before its bytes: after a
// power loss such a file is there, but empty. So whatever a copy lets happen (a
// file deleted because its copy stays, a setting pointed at the copy, an older
// copy replaced by it) happens only once the copy is on disk.
#include "common/result.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvex {

// Everything written so far on the file systems that hold `paths` put on disk,
// files, names and folders alike, each file system once: a tree of copies made
// durable in one go, as `sync -f` does. A path that isn't there has nothing to
// put on disk. The error is "{path} couldn't be written to disk: {system's error}".
Status flush_to_disk(std::initializer_list<std::string_view> paths);

// The entries of a folder on disk, so that a file made or renamed in it keeps its
// name over a power loss. A file system that can't sync a folder on its own
// (it says "Invalid argument") keeps them with its files, and is no failure.
Status sync_folder(const std::string& folder);

// `from` copied to `aside`, put on disk, renamed to `to` and that name put on
// disk too: a copy cut short, by a kill or a power loss, is only ever found
// under `aside`, never taken for a whole one at `to`. What was at `aside` is
// replaced; on a failure nothing is left there. The error is the system's.
Status copy_file_durably(const std::string& from, const std::string& aside, const std::string& to);

}  // namespace orvex
