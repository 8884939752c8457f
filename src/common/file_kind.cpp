/*
 * Asks stat, following symbolic links, whether a path is a regular file or a folder; any failure
 * answers false.
 */
#include "common/file_kind.h"

#include <sys/stat.h>

namespace orvex {

bool is_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace orvex
