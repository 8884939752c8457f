#include "ready/copied_saves.h"

#include "common/file_tests.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/sha256.h"
#include "ready/save_overlap.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvex {
namespace {

// Whether `file` is a copy of `twin`, the file of its name in the place that is
// kept: the same bytes, or those the move copied. Without a twin it is none: a
// save the game reads nowhere else is never deleted, whatever its bytes.
bool is_copy(const std::string& file, const std::string& twin, const std::string& copied) {
    if (!is_file(twin)) return false;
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

void remove_copies_of(const SaveLocations& place, const SaveLocations& twin, const CopiedSaves& copied) {
    if (is_copy(place.settings_file, twin.settings_file, copied.settings)) ::unlink(place.settings_file.c_str());
    const auto listing = save_listing(place.save_dir);
    if (!listing) return;
    for (const auto& [path, size] : *listing) {
        if (!size) continue;
        const auto recorded = copied.saves.find(path);
        const std::string file = join_path(place.save_dir, path);
        if (is_copy(file, join_path(twin.save_dir, path), recorded == copied.saves.end() ? "" : recorded->second))
            ::unlink(file.c_str());
    }
    // Deepest first: a folder's path sorts before those of its entries.
    for (auto entry = listing->rbegin(); entry != listing->rend(); ++entry)
        if (!entry->second) ::rmdir(join_path(place.save_dir, entry->first).c_str());
}

bool holds_any_of(const SaveLocations& place, const CopiedSaves& copied) {
    if (!copied.settings.empty() && is_file(place.settings_file)) return true;
    for (const auto& [path, digest] : copied.saves)
        if (is_file(join_path(place.save_dir, path))) return true;
    return false;
}

}  // namespace orvex
