/*
 * Measures install paths and compares them. path_size follows links and counts a regular file's
 * length or a tree's total. entry_size counts a link as itself. paths_overlap resolves both paths
 * before testing containment in either direction.
 */
#include "ready/install_space.h"

#include "check/dump_check.h"
#include "common/path_text.h"

#include <sys/stat.h>

#include <filesystem>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// A path that cannot be resolved, such as a missing one, is compared as given.
fs::path resolved_or_given(const std::string& path) { return canonical_path(path).value_or(fs::path(path)); }

}  // namespace

uint64_t path_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
    return folder_size_and_count(path).bytes;
}

uint64_t entry_size(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    // Under lstat, a link to a folder is not a directory, so it falls through and counts only its
    // own st_size.
    if (S_ISDIR(info.st_mode)) return folder_size_and_count(path).bytes;
    return static_cast<uint64_t>(info.st_size);
}

std::vector<std::string> reclaimable_paths(const std::string& install) {
    std::vector<std::string> paths;
    for (const char* folder : reclaimable_folders) paths.push_back(join_path(install, folder));
    return paths;
}

bool paths_overlap(const std::string& a, const std::string& b) {
    const fs::path resolved_a = resolved_or_given(a);
    // Tested before b is looked at, so an `a` of "/" overlaps even an empty `b`.
    if (resolved_a.empty() || resolved_a.relative_path().empty()) return true;
    if (b.empty()) return false;
    const fs::path resolved_b = resolved_or_given(b);
    return path_lies_within(resolved_a, resolved_b) || path_lies_within(resolved_b, resolved_a);
}

}  // namespace orvex
