#pragma once
// Deleting what the launcher made, where a failure leaves nothing to report.
#include <string>

namespace orvex {

// Deletes a folder with everything in it, or a file or symbolic link as itself;
// a link is never followed, at the top or inside. Failures are ignored.
void remove_tree(const std::string& path);

}  // namespace orvex
