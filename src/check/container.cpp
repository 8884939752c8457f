/*
 * Reads the file tables of NSP (PFS0) and XCI card images, so other checks can find entries by
 * name, offset and size. open_container tries a PFS0 table at offset 0 first. It then tries an XCI
 * header at 0 or 0x1000, following the root HFS0 table to its secure partition. Both paths use
 * read_partition_table, which turns entry offsets into absolute file offsets. read_container_entry
 * reopens the file to read one entry whole.
 */
#include "check/container.h"

#include "common/little_endian.h"

#include "common/regular_file.h"
#include "common/text.h"
#include "common/unique_fd.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace orvex {

namespace {

constexpr std::string_view not_an_nsp_or_xci = "it isn't an NSP or XCI";

// These caps keep a damaged header from asking for a huge read. At most 4096 entries of 64 bytes
// plus a 1 MiB string table means about 1.3 MB read at once.
constexpr uint64_t kMaxFiles = 4096;
constexpr uint64_t kMaxStringTable = 0x100000;

std::string entry_name(std::string_view strings, uint64_t name_offset) {
    // An out-of-range name offset gives an empty name instead of failing the whole table, and a
    // name with no terminator runs to the table's end.
    if (name_offset >= strings.size()) return {};
    std::string_view name = strings.substr(static_cast<size_t>(name_offset));
    const size_t zero = name.find('\0');
    if (zero != std::string_view::npos) name = name.substr(0, zero);
    return utf8_lossy(name);
}

Result<Container> open_xci(int fd, uint64_t start) {
    // The header holds the root partition's offset, relative to the image start, at 0x130.
    const auto root_offset = read_at(fd, start + 0x130, 8);
    if (!root_offset) return fail(root_offset.error());
    const auto root = read_partition_table(fd, start + le64(*root_offset, 0), "HFS0", 64);
    if (!root) return fail("its partition table is damaged");
    for (const auto& partition : *root) {
        if (partition.name != "secure") continue;
        // The secure entry's offset is already absolute, because read_partition_table added its
        // data start.
        auto secure = read_partition_table(fd, partition.offset, "HFS0", 64);
        if (!secure) return fail("its game partition is damaged");
        return Container{std::move(*secure), true};
    }
    return fail("it has no game partition");
}

}  // namespace

std::optional<std::vector<ContainerEntry>> read_partition_table(int fd, uint64_t offset, std::string_view magic,
                                                                uint64_t entry_size) {
    const auto header = read_at(fd, offset, 16);
    if (!header || header->substr(0, 4) != magic) return std::nullopt;
    const uint64_t count = le32(*header, 4);
    const uint64_t strings_size = le32(*header, 8);
    if (count > kMaxFiles || strings_size > kMaxStringTable) return std::nullopt;

    const uint64_t table_size = count * entry_size;
    const auto table = read_at(fd, offset + 16, static_cast<size_t>(table_size + strings_size));
    if (!table) return std::nullopt;
    const std::string_view strings = std::string_view(*table).substr(static_cast<size_t>(table_size));
    // Entry data follows the header, table and strings, and each entry's stored offset is relative
    // to this point.
    const uint64_t data_start = offset + 16 + table_size + strings_size;

    std::vector<ContainerEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i * entry_size);
        // Each entry holds its data offset at 0, its size at 8 and its name offset at 16, all
        // little-endian.
        entries.push_back({entry_name(strings, le32(*table, at + 16)), data_start + le64(*table, at), le64(*table, at + 8)});
    }
    return entries;
}

Result<Container> open_container(const std::string& path) {
    auto fd = open_regular_file(path);
    if (!fd && fd.error() == not_a_regular_file) return fail(std::string(not_an_nsp_or_xci));
    if (!fd) return fail("can't open it (" + fd.error() + ")");

    if (auto entries = read_partition_table(fd->get(), 0, "PFS0", 24)) return Container{std::move(*entries), false};

    // A card image starts at 0, or after an extra 0x1000-byte area. The first start
    // with "HEAD" is taken; no other is tried after it.
    for (const uint64_t start : {uint64_t{0}, uint64_t{0x1000}}) {
        const auto magic = read_at(fd->get(), start + 0x100, 4);
        if (magic && *magic == "HEAD") return open_xci(fd->get(), start);
    }
    return fail(std::string(not_an_nsp_or_xci));
}

std::optional<std::string> read_container_entry(const std::string& path, const ContainerEntry& entry,
                                                uint64_t limit) {
    if (entry.size > limit) return std::nullopt;
    const auto fd = open_regular_file(path);
    if (!fd) return std::nullopt;
    auto bytes = read_at(fd->get(), entry.offset, static_cast<size_t>(entry.size));
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace orvex
