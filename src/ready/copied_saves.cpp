#include "ready/copied_saves.h"

#include "common/durable_copy.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/sha256.h"
#include "ready/save_overlap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace orvex {
namespace {

// The file itself at `path`, when it is a regular file and not a link to one.
std::optional<struct stat> own_regular_file(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info;
}

bool same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `later` was last written no earlier than `earlier`; in the same clock
// tick counts.
bool written_no_earlier(const struct stat& later, const struct stat& earlier) {
    return std::pair(later.st_mtim.tv_sec, later.st_mtim.tv_nsec) >=
           std::pair(earlier.st_mtim.tv_sec, earlier.st_mtim.tv_nsec);
}

// Whether `file` is a copy of `twin`, the file of its name in the place that is
// kept: both regular files of their own, and distinct, with the same bytes; or
// `file` holds the bytes the move copied and `twin` lies in the folders the move
// copied from or into there, proven the move's (`twin_proven_the_moves`), and was
// written no earlier, so that the game has written it since. A twin that is older
// (a backup put back over it) is not the game's newer save. Without such a twin
// it is none: a save the game reads nowhere else is never deleted, whatever its bytes.
bool is_copy(const std::string& file, const std::string& twin, bool twin_proven_the_moves, const std::string& copied) {
    const auto own = own_regular_file(file), other = own_regular_file(twin);
    if (!own || !other || same_file(*own, *other)) return false;
    if (same_file_contents(file, twin)) return true;
    return twin_proven_the_moves && written_no_earlier(*other, *own) && !copied.empty() &&
           file_digest(file) == copied;
}

// Whether `file` is a regular file of its own that the move copied: in the folders
// it copied from or into (`in_the_moves_folders`), or holding the bytes it copied.
bool is_the_moves(const std::string& file, bool in_the_moves_folders, const std::string& copied) {
    if (!own_regular_file(file)) return false;
    return in_the_moves_folders || file_digest(file) == copied;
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

Status remove_copies_of(const SaveLocations& here, const MovePlace& twin, const CopiedSaves& copied) {
    const SaveLocations& kept = twin.where;
    // The copies that stay on disk before anything goes because of them: a copy
    // made just now, or by a launcher killed before it was written out, could
    // still be only in memory.
    if (auto flushed = flush_to_disk({kept.save_dir, parent_path(kept.settings_file).value_or("")}); !flushed)
        return flushed;
    const bool settings_twin = settings_lie_in(kept, twin.folders, Sureness::proven);
    if (is_copy(here.settings_file, kept.settings_file, settings_twin, copied.settings))
        ::unlink(here.settings_file.c_str());
    const auto listing = save_listing(here.save_dir);
    if (!listing) return {};
    for (const auto& [path, size] : *listing) {
        if (!size) continue;
        const auto recorded = copied.saves.find(path);
        const bool save_twin = save_lies_in(kept, twin.folders, path, Sureness::proven);
        const std::string file = join_path(here.save_dir, path);
        if (is_copy(file, join_path(kept.save_dir, path), save_twin,
                    recorded == copied.saves.end() ? "" : recorded->second))
            ::unlink(file.c_str());
    }
    // Deepest first: a folder's path sorts before those of its entries.
    for (auto entry = listing->rbegin(); entry != listing->rend(); ++entry)
        if (!entry->second) ::rmdir(join_path(here.save_dir, entry->first).c_str());
    return {};
}

bool holds_any_of(const MovePlace& place, const CopiedSaves& copied) {
    const SaveLocations& here = place.where;
    if (!copied.settings.empty() &&
        is_the_moves(here.settings_file, settings_lie_in(here, place.folders, Sureness::likely), copied.settings))
        return true;
    for (const auto& [path, digest] : copied.saves)
        if (is_the_moves(join_path(here.save_dir, path), save_lies_in(here, place.folders, path, Sureness::likely),
                         digest))
            return true;
    return false;
}

}  // namespace orvex
