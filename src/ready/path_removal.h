#pragma once
// Removing a file or a whole folder tree without ever going through a symbolic
// link: a link is removed as a link, so files it points to elsewhere are kept.
// What was removed is counted as the folder measure counts it. Below the install
// folder a link on the way to a path (install/work a link, say) is never followed
// either: the path is left alone.
#include "common/result.h"
#include "common/unique_fd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

struct Removal {
    uint64_t bytes = 0;  // the sizes of the removed non-folder entries themselves
    Status status;       // the first failure, which stops the removal
};

// Removes `path` and, when it is a folder (not a link to one), everything in it.
// On a failure what was removed before it stays removed and is counted.
Removal remove_path_tree(const std::string& path);

// The folder `below` (pieces joined by "/") under `root`, opened without following
// a symbolic link in any of its pieces; `root` itself is taken as it is. With
// `create`, missing pieces are made on the way. A link among the pieces fails
// with the system's text for it.
Result<UniqueFd> open_folder_below(const std::string& root, std::string_view below, bool create = false);

// Removes the entry `name` of the open `folder` as remove_path_tree does.
Removal remove_entry_at(int folder, const std::string& name);

// Removes `root` joined with `below` as remove_path_tree does, when no piece of
// `below` before its last is a link; otherwise nothing is removed or counted.
Removal remove_below(const std::string& root, std::string_view below);

}  // namespace orvex
