#include "ready/save_links.h"

#include "common/path_text.h"

#include <filesystem>
#include <functional>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Far beyond any save folder of the game; a tree past it is not looked through.
constexpr size_t max_entries = 100000;

// The first link below `folder` that `counts`, not looking through links below it.
std::optional<std::string> first_link_below(const std::string& folder,
                                            const std::function<bool(const fs::path&)>& counts) {
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, error), end;
    for (size_t seen = 0; !error && entries != end && seen < max_entries; entries.increment(error), ++seen) {
        std::error_code ignored;
        if (entries->is_symlink(ignored) && counts(entries->path())) return entries->path().native();
    }
    return std::nullopt;
}

bool leads_into(const fs::path& link, const SaveLocations& place) {
    const auto target = canonical_path(link);
    if (!target) return false;
    const auto saves = canonical_path(place.save_dir);
    const auto settings = canonical_path(place.settings_file);
    return (saves && path_lies_within(*target, *saves)) || (settings && same_path(*target, *settings));
}

}  // namespace

std::optional<std::string> link_in_the_way(const SaveLocations& source, const SaveLocations& target) {
    if (auto link = first_link_below(target.save_dir, [](const fs::path&) { return true; })) return link;
    return first_link_below(source.save_dir, [&](const fs::path& link) { return leads_into(link, target); });
}

}  // namespace orvex
