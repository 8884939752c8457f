/*
 * Classifies paths with stat, which follows links, by masking the type bits with S_IFMT;
 * nothing_at uses lstat instead, so even a dangling link counts as present.
 */
#include "common/file_tests.h"

#include <sys/stat.h>

#include <cerrno>

#include <string>

namespace orvex {

namespace {
bool has_mode(std::string_view path, mode_t kind) {
    struct stat info{};
    return ::stat(std::string(path).c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}
}  // namespace

bool is_file(std::string_view path) { return has_mode(path, S_IFREG); }
bool is_folder(std::string_view path) { return has_mode(path, S_IFDIR); }

bool nothing_at(std::string_view path) {
    struct stat info{};
    return ::lstat(std::string(path).c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace orvex
