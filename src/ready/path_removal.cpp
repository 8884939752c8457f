#include "ready/path_removal.h"

#include "common/atomic_file.h"
#include "common/folder_entries.h"
#include "common/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace orvex {

namespace {

// The pieces of a relative path, empty ones and "." left out.
std::vector<std::string> path_pieces(std::string_view path) {
    std::vector<std::string> pieces;
    for (const auto& part : std::filesystem::path(path))
        if (!part.empty() && part != "." && part != "/") pieces.push_back(part.string());
    return pieces;
}

// The system names a link refused by O_NOFOLLOW|O_DIRECTORY "not a directory";
// ELOOP is its own word for a link where none may be.
bool is_link_at(int folder, const std::string& name) {
    const int error = errno;
    struct stat info {};
    const bool link = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    errno = error;
    return link;
}

// Opens root and then each piece below it, never through a link among the pieces.
Result<UniqueFd> open_pieces(const std::string& root, const std::vector<std::string>& pieces, bool create) {
    const char* start = root.empty() ? "." : root.c_str();
    UniqueFd folder(::open(start, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder && create && errno == ENOENT) {
        if (auto made = create_folders(root); !made) return fail(made.error());
        folder.reset(::open(start, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder) return fail(last_os_error());
    for (const auto& piece : pieces) {
        // ".." would climb out of the place it is meant to stay below.
        if (piece == "..") return fail(os_error_text(EINVAL));
        if (create && ::mkdirat(folder.get(), piece.c_str(), 0777) != 0 && errno != EEXIST) return fail(last_os_error());
        // O_NOFOLLOW: a link among the pieces fails here instead of being entered.
        UniqueFd next(::openat(folder.get(), piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return fail(os_error_text(is_link_at(folder.get(), piece) ? ELOOP : errno));
        folder = std::move(next);
    }
    return folder;
}

Status remove_entry(int parent, const char* name, uint64_t& removed);

Status remove_folder(int parent, const char* name, uint64_t& removed) {
    // O_NOFOLLOW: a folder swapped for a link since it was examined is not entered.
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return fail(last_os_error());
    // Read in full before anything is removed.
    auto names = folder_entries_at(folder.get());
    if (!names) return fail(names.error());
    for (const auto& entry : *names)
        if (auto status = remove_entry(folder.get(), entry.c_str(), removed); !status) return status;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return fail(last_os_error());
    return {};
}

Status remove_entry(int parent, const char* name, uint64_t& removed) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
    if (S_ISDIR(info.st_mode)) return remove_folder(parent, name, removed);
    if (::unlinkat(parent, name, 0) != 0) return fail(last_os_error());
    removed += static_cast<uint64_t>(info.st_size);
    return {};
}

}  // namespace

Result<UniqueFd> open_folder_below(const std::string& root, std::string_view below, bool create) {
    return open_pieces(root, path_pieces(below), create);
}

Removal remove_entry_at(int folder, const std::string& name) {
    Removal removal;
    removal.status = remove_entry(folder, name.c_str(), removal.bytes);
    return removal;
}

Removal remove_below(const std::string& root, std::string_view below) {
    auto pieces = path_pieces(below);
    if (pieces.empty() || pieces.back() == "..") return {0, fail(os_error_text(EINVAL))};
    const std::string last = std::move(pieces.back());
    pieces.pop_back();
    auto folder = open_pieces(root, pieces, false);
    if (!folder) return {0, fail(folder.error())};
    return remove_entry_at(folder->get(), last);
}

Removal remove_path_tree(const std::string& path) {
    // A trailing "/" would make the system follow a link in the last place.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    Removal removal;
    removal.status = remove_entry(AT_FDCWD, std::string(trimmed).c_str(), removal.bytes);
    return removal;
}

}  // namespace orvex
