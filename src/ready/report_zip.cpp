/*
 * Builds a ZIP archive in memory from named byte strings, stored without compression. zip_archive
 * first checks every count and size against the format's 16- and 32-bit fields. It then writes
 * each entry's local header, name and data, noting the entry's CRC and offset. From those notes it
 * writes one central directory entry per file, and last the end record that points at that
 * directory.
 */
#include "ready/report_zip.h"

#include <limits>

#include <zlib.h>

namespace orvex {
namespace {

constexpr uint16_t version_20 = 20;
constexpr uint16_t utf8_names = 0x0800;
constexpr uint16_t stored = 0;
constexpr uint16_t dos_time = 0;
constexpr uint16_t dos_date_1980_01_01 = 0x0021;

constexpr uint64_t max16 = std::numeric_limits<uint16_t>::max();
constexpr uint64_t max32 = std::numeric_limits<uint32_t>::max();

// Little-endian, low byte first: 0x0021 is written as 0x21 then 0x00. put32 writes the low half
// and then the high half.
void put16(std::string& out, uint64_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

// The fields shared by the local header and the central entry, from the version
// needed up to the extra field length.
void put_common(std::string& out, const ZipEntry& entry, uint32_t crc) {
    put16(out, version_20);
    put16(out, utf8_names);
    put16(out, stored);
    put16(out, dos_time);
    put16(out, dos_date_1980_01_01);
    put32(out, crc);
    // The data is stored, so the compressed and uncompressed sizes are both the data size. Then
    // come the name length and an extra field length of 0.
    put32(out, entry.data.size());
    put32(out, entry.data.size());
    put16(out, entry.name.size());
    put16(out, 0);
}

}  // namespace

uint32_t zip_crc32(std::string_view data) {
    // zlib returns the CRC's starting value when given a null buffer.
    const uLong initial = crc32_z(0, nullptr, 0);
    return static_cast<uint32_t>(
        crc32_z(initial, reinterpret_cast<const Bytef*>(data.data()), static_cast<z_size_t>(data.size())));
}

Result<std::string> zip_archive(const std::vector<ZipEntry>& entries) {
    if (entries.size() > max16)
        return fail("the report has " + std::to_string(entries.size()) +
                    " files, more than the 65,535 a ZIP archive can hold");

    // Sizes first, so nothing is built that the 32-bit fields cannot describe.
    uint64_t data_end = 0, central_size = 0;
    for (const auto& entry : entries) {
        if (entry.name.size() > max16) return fail("a file name in the report is too long for a ZIP archive");
        // 30 and 46 are the fixed parts of a local header and a central entry, and 22 is the end
        // record. One entry named "a.txt" with 10 bytes of data gives 45 + 51 + 22 = 118 bytes.
        // Every offset is below data_end, so the 32-bit casts below cannot lose bits.
        data_end += 30 + entry.name.size() + entry.data.size();
        central_size += 46 + entry.name.size();
    }
    if (data_end > max32 || central_size > max32)
        return fail("the report is larger than the 4 GiB a ZIP archive can hold");

    std::string out;
    out.reserve(data_end + central_size + 22);
    std::vector<uint32_t> crcs, offsets;
    for (const auto& entry : entries) {
        const uint32_t crc = zip_crc32(entry.data);
        crcs.push_back(crc);
        offsets.push_back(static_cast<uint32_t>(out.size()));
        put32(out, 0x04034b50);
        put_common(out, entry, crc);
        out += entry.name;
        out += entry.data;
    }

    const uint64_t central_offset = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        put32(out, 0x02014b50);
        put16(out, version_20);  // made by
        put_common(out, entries[i], crcs[i]);
        put16(out, 0);  // comment length
        put16(out, 0);  // disk number start
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, offsets[i]);
        out += entries[i].name;
    }

    const uint64_t central_length = out.size() - central_offset;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries.size());
    put16(out, entries.size());
    put32(out, central_length);
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

}  // namespace orvex
