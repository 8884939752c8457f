#pragma once
// Whether a path is a file or a folder, following symbolic links; any error
// (missing, no permission) counts as neither.
#include <string>

namespace orvex {

bool is_file(const std::string& path);
bool is_folder(const std::string& path);

}  // namespace orvex
