#pragma once
// Removing a file or a whole folder tree without ever going through a symbolic
// link: a link is removed as a link, so files it points to elsewhere are kept.
// What was removed is counted as the folder measure counts it.
#include "common/result.h"

#include <cstdint>
#include <string>

namespace orvex {

struct Removal {
    uint64_t bytes = 0;  // the sizes of the removed non-folder entries themselves
    Status status;       // the first failure, which stops the removal
};

// Removes `path` and, when it is a folder (not a link to one), everything in it.
// On a failure what was removed before it stays removed and is counted.
Removal remove_path_tree(const std::string& path);

}  // namespace orvex
