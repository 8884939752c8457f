#include "ready/odd_save_entries.h"

#include "common/path_text.h"

#include <filesystem>
#include <functional>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Far beyond any save folder of the game; a tree past it is not looked through.
constexpr size_t max_entries = 100000;

// Why an entry stops a move; none when it doesn't.
using Objection = std::function<std::optional<std::string>(const fs::directory_entry& entry)>;

// The first objection to an entry below `folder`, not looking through links below it.
std::optional<std::string> first_objection_below(const std::string& folder, const Objection& objection) {
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, error), end;
    for (size_t seen = 0; !error && entries != end && seen < max_entries; entries.increment(error), ++seen)
        if (auto why = objection(*entries)) return why;
    return std::nullopt;
}

std::string cannot_move_while(const fs::path& entry, const std::string& what) {
    return "The saves can't be moved while " + entry.native() + " is " + what;
}

std::string neither_file_nor_folder(const fs::path& entry) {
    return cannot_move_while(entry, "neither a file nor a folder: move it out of the save folder, or delete it.");
}

// The sentence for a link, by what it leads to.
std::string link_in_the_way(const fs::path& link) {
    std::error_code error;
    switch (fs::status(link, error).type()) {
        case fs::file_type::regular:
            return cannot_move_while(link, "a link: put the file it points to in its place, or remove the link.");
        case fs::file_type::directory:
            return cannot_move_while(link,
                                     "a link to a folder: put the folder it points to in its place, or remove the link.");
        case fs::file_type::not_found:
        case fs::file_type::none:
            return cannot_move_while(link, "a link to nothing: remove the link.");
        default:
            return neither_file_nor_folder(link);
    }
}

bool leads_into(const fs::path& link, const SaveLocations& place) {
    const auto target = canonical_path(link);
    if (!target) return false;
    const auto saves = canonical_path(place.save_dir);
    const auto settings = canonical_path(place.settings_file);
    return (saves && path_lies_within(*target, *saves)) || (settings && same_path(*target, *settings));
}

// What a save folder may hold: folders, regular files, and links that `may_stay`.
std::optional<std::string> objection_to(const fs::directory_entry& entry,
                                        const std::function<bool(const fs::path& link)>& may_stay) {
    std::error_code error;
    switch (entry.symlink_status(error).type()) {
        case fs::file_type::directory:
        case fs::file_type::regular:
            return std::nullopt;
        case fs::file_type::symlink:
            if (may_stay(entry.path())) return std::nullopt;
            return link_in_the_way(entry.path());
        default:
            return neither_file_nor_folder(entry.path());
    }
}

}  // namespace

std::optional<std::string> entry_in_the_way(const SaveLocations& source, const SaveLocations& target) {
    const auto no_link = [](const fs::path&) { return false; };
    // In the source, a link to a regular file elsewhere is copied as the file it leads to.
    const auto a_file_elsewhere = [&](const fs::path& link) {
        std::error_code error;
        return !leads_into(link, target) && fs::is_regular_file(link, error);
    };
    if (auto why = first_objection_below(
            target.save_dir, [&](const fs::directory_entry& entry) { return objection_to(entry, no_link); }))
        return why;
    return first_objection_below(
        source.save_dir, [&](const fs::directory_entry& entry) { return objection_to(entry, a_file_elsewhere); });
}

}  // namespace orvex
