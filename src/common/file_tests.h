#pragma once
// Whether a path names a file or a folder, following symbolic links; a path
// that cannot be examined is neither. And whether nothing at all is there.
#include <string_view>

namespace orvex {

bool is_file(std::string_view path);
bool is_folder(std::string_view path);

// Whether no entry, not even a link, is at `path`: it or a folder on the way is
// missing. A path that cannot be examined for another reason (a folder that may
// not be searched, say) is not known to be empty.
bool nothing_at(std::string_view path);

}  // namespace orvex
