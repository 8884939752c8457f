/*
 * Finds a zip's central directory through its end record, follows the zip64 locator when one sits
 * just before that record, and reads the whole directory in one go. It then adds up every entry's
 * declared unpacked size, taking wide sizes from the zip64 extra field.
 */
#include "update/zip_directory.h"

#include "common/little_endian.h"
#include "common/read_at.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string_view>

namespace orvex {

namespace {

constexpr std::string_view end_signature = "PK\x05\x06";
constexpr std::string_view end64_locator_signature = "PK\x06\x07";
constexpr std::string_view end64_signature = "PK\x06\x06";
constexpr std::string_view entry_signature = "PK\x01\x02";
constexpr uint64_t end_size = 22;
constexpr uint64_t end64_locator_size = 20;
constexpr uint64_t end64_size = 56;
constexpr uint64_t entry_size = 46;
// The comment length is a 16-bit field, so the end record starts at most 65535 bytes plus its own
// size from the end.
constexpr uint64_t comment_reach = 1 << 16;
// No game-code zip has a directory near this; a larger one is not read.
constexpr uint64_t directory_cap = 64ull << 20;
constexpr uint32_t zip64_marker = 0xFFFFFFFF;
constexpr uint16_t zip64_extra = 0x0001;

struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Where the end record lies: at the very end when there is no comment, else the
// last signature within a comment's reach.
std::optional<uint64_t> end_record_at(int fd, uint64_t file_size) {
    if (file_size < end_size) return std::nullopt;
    const auto last = read_at(fd, file_size - end_size, end_size);
    if (!last) return std::nullopt;
    // Fast path: the last 22 bytes are an end record whose comment length, at offset 20, is zero.
    if (last->starts_with(end_signature) && little_endian(*last, 20, 2) == 0) return file_size - end_size;
    const uint64_t reach = std::min(file_size, end_size + comment_reach);
    const auto tail = read_at(fd, file_size - reach, reach);
    if (!tail) return std::nullopt;
    // The signature nearest the end is taken. A match with fewer than 22 bytes after it can't hold
    // a record, so it gives none.
    const size_t found = tail->rfind(end_signature);
    if (found == std::string::npos || tail->size() - found < end_size) return std::nullopt;
    return file_size - reach + found;
}

std::optional<Directory> directory_of(int fd, uint64_t file_size) {
    const auto end_at = end_record_at(fd, file_size);
    if (!end_at) return std::nullopt;
    const auto end = read_at(fd, *end_at, end_size);
    if (!end) return std::nullopt;
    uint64_t size = little_endian(*end, 12, 4);
    uint64_t offset = little_endian(*end, 16, 4);
    uint64_t records_end = *end_at;  // where the directory's records stop
    // A locator without a valid zip64 end record before it fails the read instead of falling back
    // to the 32-bit fields.
    if (*end_at >= end64_locator_size + end64_size) {
        const auto locator = read_at(fd, *end_at - end64_locator_size, end64_locator_size);
        if (locator && locator->starts_with(end64_locator_signature)) {
            const auto end64 = read_at(fd, *end_at - end64_locator_size - end64_size, end64_size);
            if (!end64 || !end64->starts_with(end64_signature)) return std::nullopt;
            size = little_endian(*end64, 40, 8);
            offset = little_endian(*end64, 48, 8);
            records_end -= end64_locator_size + end64_size;
        }
    }
    // Bytes put before the zip shift every offset by the same amount.
    if (size > records_end || offset > records_end - size) return std::nullopt;
    // The start comes from where the records end, and the stated offset only has to fit:
    // records_end 1000 and size 200 put the directory at 800, and any offset up to 800 is
    // accepted.
    return Directory{records_end - size, size};
}

// The unpacked size in the zip64 extra field, which holds it when the entry's
// own field is the marker.
std::optional<uint64_t> zip64_size(std::string_view extra) {
    // Each extra field is a 2-byte tag, a 2-byte length and that many bytes; a field running past
    // the end fails.
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint64_t kind = little_endian(extra, at, 2);
        const uint64_t length = little_endian(extra, at + 2, 2);
        if (at + 4 + length > extra.size()) return std::nullopt;
        if (kind == zip64_extra) return length >= 8 ? std::optional(little_endian(extra, at + 4, 8)) : std::nullopt;
        at += 4 + length;
    }
    return std::nullopt;
}

std::optional<uint64_t> sum_of_sizes(std::string_view records) {
    uint64_t total = 0;
    for (size_t at = 0; at < records.size();) {
        // Records must follow one another with no gap, and trailing bytes fail. An empty directory
        // sums to 0.
        if (records.size() - at < entry_size || records.substr(at, 4) != entry_signature) return std::nullopt;
        const uint64_t name = little_endian(records, at + 28, 2);
        const uint64_t extra = little_endian(records, at + 30, 2);
        const uint64_t comment = little_endian(records, at + 32, 2);
        if (records.size() - at - entry_size < name + extra + comment) return std::nullopt;
        uint64_t size = little_endian(records, at + 24, 4);
        if (size == zip64_marker) {
            const auto wide = zip64_size(records.substr(at + entry_size + name, extra));
            if (!wide) return std::nullopt;
            size = *wide;
        }
        // Saturates at UINT64_MAX instead of wrapping, so huge declared sizes can't add up to a
        // small total.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
        at += entry_size + name + extra + comment;
    }
    return total;
}

}  // namespace

std::optional<uint64_t> declared_unpacked_size(const std::string& zip) {
    // O_NONBLOCK keeps the open of a FIFO from waiting; fstat then refuses anything but a regular
    // file.
    const UniqueFd file(::open(zip.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto directory = directory_of(file.get(), static_cast<uint64_t>(info.st_size));
    // A directory over the cap is refused before any of it is read into memory.
    if (!directory || directory->size > directory_cap) return std::nullopt;
    const auto records = read_at(file.get(), directory->offset, directory->size);
    if (!records) return std::nullopt;
    return sum_of_sizes(*records);
}

}  // namespace orvex
