#pragma once
// Folder listings that go on past an entry the system can't read, as every
// listing of the launcher's (themes, add-ons, keys, game code, dump sizes) must.
#include "common/result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// One step of a folder listing: an entry's name, an entry that can't be read, or the end.
struct ListingStep {
    enum Kind { entry, unreadable, end } kind = end;
    std::string name;
};

// The names `next` gives, in its order, until its end; unreadable entries are
// skipped. A listing that gives nothing but unreadable entries for a long run is
// taken to be over, so a broken folder can't keep the caller forever.
std::vector<std::string> collect_entries(const std::function<ListingStep()>& next);

// The names in `folder`, "." and ".." left out, in the order the system lists
// them; entries that can't be read are skipped. The operating system's error
// text when the folder can't be opened.
Result<std::vector<std::string>> folder_entries(std::string_view folder);

// The same for a folder already open as `folder_fd`, which stays open and owned
// by the caller.
Result<std::vector<std::string>> folder_entries_at(int folder_fd);

}  // namespace orvex
