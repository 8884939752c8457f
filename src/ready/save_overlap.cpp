/*
 * Lists two save folders into sorted maps and compares them entry by entry. Each map is keyed by
 * path below the folder, holding a file's size, or none for a folder. save_listing walks the tree
 * through list_into, opening every non-folder as a regular file to learn its size. Any failure, or
 * a tree past the depth or entry caps, gives no listing at all. save_overlap looks up each source
 * entry in the target and reads bytes only once names and sizes agree. One byte budget caps what a
 * single comparison reads across all its files.
 */
#include "ready/save_overlap.h"

#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/unique_fd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Far beyond any save folder of the game; a tree past them is not compared.
constexpr int max_depth = 32;
// The cap counts entries across the whole listing, folders included, not per folder.
constexpr size_t max_entries = 100000;
// 4ull << 30 is 4 GiB: the total that same_bytes may read in one save_overlap or
// same_file_contents call.
constexpr uint64_t max_compared_bytes = 4ull << 30;

// A regular file opened for reading (through a link, never waiting on a FIFO),
// with its size; empty for anything else.
UniqueFd open_regular(const std::string& path, uint64_t& size) {
    // The size is taken by fstat on the opened descriptor, so it belongs to the file actually
    // opened, not to whatever the name leads to afterwards.
    auto file = open_regular_file(path);
    struct stat info {};
    if (!file || ::fstat(file->get(), &info) != 0) return {};
    size = static_cast<uint64_t>(info.st_size);
    return std::move(*file);
}

bool list_into(const std::string& folder, const std::string& below, int depth, SaveListing& listing) {
    // The top folder is depth 0, so a folder nested more than 32 levels below it makes the whole
    // listing fail.
    if (depth > max_depth) return false;
    std::error_code error;
    fs::directory_iterator entries(folder, error), end;
    if (error) return false;
    // A failed step sets `error` and leaves the iterator at end, so the loop stops and the final
    // return reports it.
    for (; entries != end; entries.increment(error)) {
        if (listing.size() >= max_entries) return false;
        const std::string name = entries->path().filename().native();
        const std::string relative = below.empty() ? name : join_path(below, name);
        std::error_code entry_error;
        // symlink_status looks at the entry itself, so a link to a folder is never entered. It
        // falls through to open_regular, which accepts it only when it leads to a regular file.
        const auto own_type = entries->symlink_status(entry_error).type();
        if (entry_error) return false;
        if (own_type == fs::file_type::directory) {
            // A folder is recorded before it is entered, so an empty folder still counts as an
            // entry to match in the other place.
            listing[relative] = std::nullopt;
            if (!list_into(entries->path().native(), relative, depth + 1, listing)) return false;
            continue;
        }
        uint64_t size = 0;
        // A FIFO, socket, dangling link or link to a folder fails here and so fails the whole
        // listing; the descriptor closes at once.
        if (!open_regular(entries->path().native(), size)) return false;
        listing[relative] = size;
    }
    return !error;
}

}  // namespace

std::optional<SaveListing> save_listing(const std::string& folder) {
    struct stat info {};
    // stat follows a link, so a save folder reached through one is listed. Only a missing folder
    // counts as an empty listing; any other error gives none.
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return SaveListing();
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) return std::nullopt;
    SaveListing listing;
    if (!list_into(folder, "", 0, listing)) return std::nullopt;
    return listing;
}

namespace {

// Fills `buffer` from the file unless it ends first; the count read.
size_t read_up_to(int fd, std::vector<char>& buffer) {
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // SIZE_MAX marks a read error; it can never be a real count, because the buffer is far
        // smaller.
        if (n < 0) return SIZE_MAX;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Whether both are regular files of the same bytes, counting what is read
// against `budget`.
bool same_bytes(const std::string& first, const std::string& second, uint64_t& budget) {
    uint64_t first_size = 0, second_size = 0;
    const UniqueFd a = open_regular(first, first_size);
    const UniqueFd b = open_regular(second, second_size);
    // Sizes are compared before any reading, and the budget is checked before it is lowered, so it
    // never wraps. Example: from 4 GiB, a 3 GiB file leaves 1 GiB, and a following 2 GiB file
    // fails.
    if (!a || !b || first_size != second_size || first_size > budget) return false;
    budget -= first_size;
    std::vector<char> a_bytes(64 * 1024), b_bytes(64 * 1024);
    for (uint64_t read = 0;;) {
        const size_t got = read_up_to(a.get(), a_bytes);
        // Both reads must stop at the same count; a second file that ends early gives a shorter
        // count and a mismatch.
        if (got == SIZE_MAX || read_up_to(b.get(), b_bytes) != got) return false;
        if (std::memcmp(a_bytes.data(), b_bytes.data(), got) != 0) return false;
        read += got;
        if (read > first_size) return false;  // it grows while it is read
        // A chunk shorter than the 64 KiB buffer means the first file ended. Example: a 100 KiB
        // file reads 65536 bytes, then 36864. An exactly 64 KiB file needs one more round, in
        // which both reads return 0.
        if (got < a_bytes.size()) return true;
    }
}

}  // namespace

SaveOverlap save_overlap(const std::string& source, const std::string& target) {
    const auto in_source = save_listing(source);
    const auto in_target = save_listing(target);
    if (!in_source || !in_target) return SaveOverlap::other;
    uint64_t budget = max_compared_bytes;
    for (const auto& [path, size] : *in_source) {
        const auto twin = in_target->find(path);
        // Comparing the optionals also catches a folder against a file, since none differs from
        // any size.
        if (twin == in_target->end() || twin->second != size) return SaveOverlap::other;
        // `size` tests whether the entry is a file, not whether it is non-zero. Every file, an
        // empty one too, is reopened and checked as regular.
        if (size && !same_bytes(join_path(source, path), join_path(target, path), budget)) return SaveOverlap::other;
    }
    // Every source entry was found alike in the target, so equal counts mean equal maps. A missing
    // source against a non-empty target gives source_within_target.
    return in_source->size() == in_target->size() ? SaveOverlap::same : SaveOverlap::source_within_target;
}

bool one_save_place(const SaveLocations& first, const SaveLocations& second) {
    const auto same = [](const std::string& a, const std::string& b) {
        std::error_code error;
        // With an error code, a missing path gives false, so two missing paths never count as one
        // place.
        return fs::equivalent(a, b, error) && !error;
    };
    return same(first.save_dir, second.save_dir) || same(first.settings_file, second.settings_file);
}

bool same_file_contents(const std::string& first, const std::string& second) {
    // Each call starts with a full budget of its own.
    uint64_t budget = max_compared_bytes;
    return same_bytes(first, second, budget);
}

}  // namespace orvex
