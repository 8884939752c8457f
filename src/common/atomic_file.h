#pragma once
// Writing files so that a crash or a failed write never leaves a broken one.
#include "common/result.h"

#include <string_view>

namespace orvex {

// Creates `folder` and every missing ancestor (mode 0777 before the umask),
// whatever pieces its path holds ("." and ".." included). A
// folder that exists already, even through a symbolic link, is no failure; the
// empty path has nothing to create. Errors are the system's "{} (os error {})".
Status create_folders(std::string_view folder);

// Replaces the file at `path` with `bytes`: a temporary file beside it is written
// in full, flushed to disk and renamed over the old file, so a process killed at
// any moment leaves either the old file or the new one. A new file gets mode
// 0666 before the umask; an existing one keeps its mode, and when `path` is a
// symbolic link the file it points to is written, even one that doesn't exist
// yet, and the link is kept. The folder must exist. Temporary files left by
// writers of the same file that were killed mid-write are removed.
Status write_file_atomically(std::string_view path, std::string_view bytes);

}  // namespace orvex
