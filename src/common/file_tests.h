#pragma once
// Whether a path names a file or a folder, following symbolic links; a path
// that cannot be examined is neither.
#include <string_view>

namespace orvex {

bool is_file(std::string_view path);
bool is_folder(std::string_view path);

}  // namespace orvex
