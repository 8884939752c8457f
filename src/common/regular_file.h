#pragma once
// Files read or written whatever may lie at their path: the player's own files,
// and files of fixed names in folders that others can write to (the install
// folder's build lock and build log). Whatever lies there is looked at before it
// is used. A link there is not followed (a link to a missing file would make the
// open create that file where it points), a FIFO is not waited on (its open blocks
// until a writer comes), and only a regular file is opened.
#include "common/result.h"
#include "common/unique_fd.h"

#include <string>
#include <string_view>

#include <sys/types.h>

namespace orvex {

// The error when something other than a regular file is at the name.
inline constexpr std::string_view not_a_regular_file = "not a regular file";

// Opens the regular file at `path` for reading, through links (a path the player
// chose may be one), never waiting on a FIFO. The error is not_a_regular_file or
// the system's text.
Result<UniqueFd> open_regular_file(const std::string& path);

// Opens `name` in the open `folder` with `flags` (an access mode, O_CREAT to make
// a missing file with `mode` before the umask). The descriptor blocks as usual
// once it is known to be a regular file. The error is not_a_regular_file or the
// system's text.
Result<UniqueFd> open_regular_file_at(int folder, const std::string& name, int flags, mode_t mode = 0666);

}  // namespace orvex
