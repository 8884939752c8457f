#include "ready/save_copies.h"

#include "common/atomic_file.h"
#include "common/durable_copy.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "ready/path_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace orvex {
namespace {

namespace fs = std::filesystem;

bool is_link(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The name beside `path` under which its new content is made before it is
// renamed into place.
std::string working_name(const std::string& path) {
    return with_file_name(path, "." + file_name(path).value_or("saves") + ".moving");
}

// Where the save folder's copy is renamed to: the folder a link there points to.
std::optional<std::string> saves_place(const std::string& saves) {
    if (!is_link(saves)) return saves;
    const auto pointed_to = canonical_path(saves);
    if (!pointed_to) return std::nullopt;
    return pointed_to->native();
}

}  // namespace

Status copy_tree(const fs::path& from, const fs::path& to) {
    if (auto made = create_folders(to.native()); !made) return made;
    std::error_code error;
    fs::directory_iterator entries(from, error), end;
    if (error) return fail(os_error_text(error));
    // The source is removed once the copy has succeeded, so a listing that breaks
    // off or an entry that cannot be read fails the copy rather than being passed
    // over: a save must never be lost on the way.
    for (; entries != end; entries.increment(error)) {
        std::error_code entry_error;
        const auto own_type = entries->symlink_status(entry_error).type();
        if (entry_error) return fail(os_error_text(entry_error));
        const fs::path target = to / entries->path().filename();
        if (own_type == fs::file_type::directory) {
            if (auto copied = copy_tree(entries->path(), target); !copied) return copied;
        } else if (!fs::copy_file(entries->path(), target, fs::copy_options::overwrite_existing, entry_error)) {
            return fail(os_error_text(entry_error));
        }
    }
    if (error) return fail(os_error_text(error));
    return {};
}

namespace {

Status copy_in_place(const std::string& from, const std::string& to, const BeforePlacing& before_placing) {
    if (auto made = create_folders(to); !made) return made;
    if (auto ready = before_placing(to); !ready) return ready;
    return copy_tree(from, to);
}

}  // namespace

Status copy_saves(const std::string& from, const std::string& to, const BeforePlacing& before_placing) {
    const auto place = saves_place(to);
    if (!place) return copy_in_place(from, to, before_placing);
    const std::string aside = working_name(*place);
    (void)remove_path_tree(aside);  // left by a move that was stopped
    auto copied = copy_tree(from, aside);
    if (copied) copied = before_placing(aside);
    // Whole on disk before it is where saves are looked for: a power loss never
    // leaves empty copies there.
    if (copied) copied = flush_to_disk({aside});
    if (copied && ::rename(aside.c_str(), place->c_str()) != 0) {
        copied = fail(last_os_error());
        (void)remove_path_tree(aside);
        if (*place != to) return copy_in_place(from, to, before_placing);  // a mount point, say
        return copied;
    }
    if (!copied) (void)remove_path_tree(aside);
    return copied;
}

Status copy_file_aside(const std::string& from, const std::string& to) {
    return copy_file_durably(from, working_name(to), to);
}

void remove_partial_copies(const SaveLocations& target) {
    ::unlink(working_name(target.settings_file).c_str());
    if (const auto place = saves_place(target.save_dir)) (void)remove_path_tree(working_name(*place));
}

}  // namespace orvex
