/*
 * Lists a folder's names through collect_entries, which pulls steps from a callback until the end
 * or a long run of read errors. read_step turns each readdir call into one step, telling an error
 * from the end by errno, which it clears first. Both public functions hold their DIR through a
 * unique_ptr that closes it on return.
 */
#include "common/folder_entries.h"

#include "common/os_error.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <unistd.h>

namespace orvex {
namespace {

// Read errors in a row after which a listing counts as over.
constexpr int kUnreadableRun = 64;

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using FolderHandle = std::unique_ptr<DIR, CloseFolder>;

ListingStep read_step(DIR* folder) {
    // readdir returns null both at the end and on an error; only errno set by the call tells them
    // apart.
    errno = 0;
    const dirent* found = ::readdir(folder);
    if (!found) return {errno == 0 ? ListingStep::end : ListingStep::unreadable, {}};
    return {ListingStep::entry, found->d_name};
}

}  // namespace

std::vector<std::string> collect_entries(const std::function<ListingStep()>& next) {
    std::vector<std::string> names;
    int unreadable_in_a_row = 0;
    // With kUnreadableRun at 64, 64 errors in a row stop the listing; one readable entry resets
    // the count.
    while (unreadable_in_a_row < kUnreadableRun) {
        ListingStep step = next();
        if (step.kind == ListingStep::end) break;
        if (step.kind == ListingStep::unreadable) {
            ++unreadable_in_a_row;
            continue;
        }
        unreadable_in_a_row = 0;
        if (step.name != "." && step.name != "..") names.push_back(std::move(step.name));
    }
    return names;
}

Result<std::vector<std::string>> folder_entries(std::string_view folder) {
    const FolderHandle handle(::opendir(std::string(folder).c_str()));
    if (!handle) return fail(last_os_error());
    return collect_entries([&] { return read_step(handle.get()); });
}

Result<std::vector<std::string>> folder_entries_at(int folder_fd) {
    // The listing owns and closes a copy of the descriptor, never the caller's.
    const int copy = ::dup(folder_fd);
    if (copy < 0) return fail(last_os_error());
    const FolderHandle handle(::fdopendir(copy));
    if (!handle) {
        const std::string error = last_os_error();
        ::close(copy);
        return fail(error);
    }
    return collect_entries([&] { return read_step(handle.get()); });
}

}  // namespace orvex
