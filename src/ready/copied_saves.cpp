#include "ready/copied_saves.h"

#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/sha256.h"
#include "ready/save_overlap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace orvex {
namespace {

using FileId = std::pair<dev_t, ino_t>;

// The file itself at `path`, when it is a regular file and not a link to one.
std::optional<FileId> own_regular_file(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// Whether `file` is a copy of `twin`, the file of its name in the place that is
// kept: a regular file of its own in the folders the move copied from or into there (`twin_is_the_moves`),
// with the same bytes or those the move copied. Without such a twin it is none: a
// save the game reads nowhere else is never deleted, whatever its bytes.
bool is_copy(const std::string& file, const std::string& twin, bool twin_is_the_moves, const std::string& copied) {
    if (!twin_is_the_moves) return false;
    const auto own = own_regular_file(file), other = own_regular_file(twin);
    if (!own || !other || *own == *other) return false;
    if (same_file_contents(file, twin)) return true;
    return !copied.empty() && file_digest(file) == copied;
}

}  // namespace

std::string file_digest(const std::string& path) {
    const auto file = open_regular_file(path);
    struct stat info {};
    if (!file || ::fstat(file->get(), &info) != 0) return {};
    const auto digest = sha256_of_file_range(file->get(), 0, static_cast<uint64_t>(info.st_size));
    return digest ? hex_lower(*digest) : std::string();
}

FileDigests file_digests_below(const std::string& folder) {
    FileDigests digests;
    const auto listing = save_listing(folder);
    if (!listing) return digests;
    for (const auto& [path, size] : *listing) {
        if (!size) continue;
        if (auto digest = file_digest(join_path(folder, path)); !digest.empty()) digests[path] = std::move(digest);
    }
    return digests;
}

CopiedSaves copied_saves_of(const SaveLocations& place) {
    return {file_digests_below(place.save_dir), file_digest(place.settings_file)};
}

void remove_copies_of(const SaveLocations& here, const MovePlace& twin, const CopiedSaves& copied) {
    const SaveLocations& kept = twin.where;
    const bool settings_twin = settings_lie_in(kept, twin.folders);
    if (is_copy(here.settings_file, kept.settings_file, settings_twin, copied.settings))
        ::unlink(here.settings_file.c_str());
    const auto listing = save_listing(here.save_dir);
    if (!listing) return;
    for (const auto& [path, size] : *listing) {
        if (!size) continue;
        const auto recorded = copied.saves.find(path);
        const bool save_twin = save_lies_in(kept, twin.folders, path);
        const std::string file = join_path(here.save_dir, path);
        if (is_copy(file, join_path(kept.save_dir, path), save_twin,
                    recorded == copied.saves.end() ? "" : recorded->second))
            ::unlink(file.c_str());
    }
    // Deepest first: a folder's path sorts before those of its entries.
    for (auto entry = listing->rbegin(); entry != listing->rend(); ++entry)
        if (!entry->second) ::rmdir(join_path(here.save_dir, entry->first).c_str());
}

bool holds_any_of(const MovePlace& place, const CopiedSaves& copied) {
    const SaveLocations& here = place.where;
    if (!copied.settings.empty() && settings_lie_in(here, place.folders) && own_regular_file(here.settings_file))
        return true;
    for (const auto& [path, digest] : copied.saves)
        if (save_lies_in(here, place.folders, path) && own_regular_file(join_path(here.save_dir, path))) return true;
    return false;
}

}  // namespace orvex
