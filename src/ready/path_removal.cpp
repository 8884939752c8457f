#include "ready/path_removal.h"

#include "common/folder_entries.h"
#include "common/os_error.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace orvex {

namespace {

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

Removal remove_path_tree(const std::string& path) {
    // A trailing "/" would make the system follow a link in the last place.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    Removal removal;
    removal.status = remove_entry(AT_FDCWD, std::string(trimmed).c_str(), removal.bytes);
    return removal;
}

}  // namespace orvex
