/*
 * Builds byte images for tests. partition lays out a header, an entry table, a string table and
 * the data, in that order, and xci puts a header before hfs0's output. Each entry's stated fields
 * and the options let a test write counts, sizes, name offsets or a string table that disagree
 * with the data.
 */
#include "support/dump_images.h"

#include "common/sha256.h"

#include <cstdio>

namespace orvex::testing {
namespace {

void put_le(std::string& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string partition(std::string_view magic, const std::vector<ImageEntry>& entries,
                      const PartitionOptions& options) {
    // Rows are 64 bytes for HFS0 and 24 for any other magic, zero-padded after the offset, size
    // and name offset.
    const size_t entry_size = magic == "HFS0" ? 64 : 24;
    std::string strings, table, data;
    for (const auto& entry : entries) {
        const uint32_t name_offset = static_cast<uint32_t>(strings.size());
        strings += entry.name;
        strings += '\0';
        std::string row;
        // Offsets count from the start of the data area, which grows as entries are added.
        put_le(row, data.size(), 8);
        put_le(row, entry.stated_size.value_or(entry.data.size()), 8);
        put_le(row, entry.name_offset.value_or(name_offset), 4);
        row.resize(entry_size, '\0');
        table += row;
        data += entry.data;
    }
    // A given string table replaces the built one after the name offsets were worked out, so they
    // may point past it.
    if (options.string_table) strings = *options.string_table;
    std::string out(magic);
    put_le(out, options.stated_count.value_or(static_cast<uint32_t>(entries.size())), 4);
    put_le(out, strings.size(), 4);
    put_le(out, 0, 4);
    return out + table + strings + data;
}

std::string xci(const std::vector<ImageEntry>& partitions, bool extra_area) {
    constexpr uint64_t kRoot = 0x200;
    std::string header(kRoot, '\0');
    header.replace(0x100, 4, "HEAD");
    std::string root_offset;
    put_le(root_offset, kRoot, 8);
    header.replace(0x130, 8, root_offset);
    // With extra_area, 0x1000 zero bytes come before the header, while the root offset written at
    // 0x130 stays 0x200 either way.
    return std::string(extra_area ? 0x1000 : 0, '\0') + header + hfs0(partitions);
}

std::string xci_with_game(const std::vector<ImageEntry>& secure, bool extra_area) {
    return xci({{"update", hfs0({})}, {"normal", hfs0({})}, {"secure", hfs0(secure)}}, extra_area);
}

std::string ticket(uint32_t signature_type, uint8_t key_type) {
    size_t block = 0x240;
    // The block size depends on the signature type: 0x140 or 0x80 for the listed types, 0x240
    // otherwise; the key type byte sits 0x141 past the block.
    if (signature_type == 0x10001 || signature_type == 0x10004) block = 0x140;
    if (signature_type == 0x10002 || signature_type == 0x10005) block = 0x80;
    std::string out;
    put_le(out, signature_type, 4);
    out.resize(block + 0x180, '\x11');
    out[block + 0x141] = static_cast<char>(key_type);
    return out;
}

std::string rights_id(uint64_t title_id, uint64_t key_generation) {
    // Two 16-digit uppercase hex numbers fill 32 characters plus the terminator.
    char text[33];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(title_id),
                  static_cast<unsigned long long>(key_generation));
    return text;
}

std::string cnmt_xml(std::string_view id) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ContentMeta>\n  <Type>Application</Type>\n  <Id>" +
           std::string(id) + "</Id>\n  <Version>0</Version>\n</ContentMeta>\n";
}

// The body follows 0xC00 bytes, each the owner character.
std::string nca(std::string_view body, char owner) { return std::string(0xC00, owner) + std::string(body); }

std::string body_digest(std::string_view body) { return hex_lower(sha256(body)); }

std::string target_text(const std::map<uint32_t, std::string>& dlc, uint64_t romfs_bytes,
                        std::string_view application_id) {
    std::string text = "# test target\n[main]\nimage_sha256 = \"00\"\nbuild_id = \"00\"\n\n[title]\napplication_id = \"" +
                       std::string(application_id) + "\"\n\n[extracted]\nbytes = 1\nromfs_bytes = " +
                       std::to_string(romfs_bytes) + "\n\n[dlc]\n";
    for (const auto& [index, digest] : dlc) text += "\"" + std::to_string(index) + "\" = \"" + digest + "\"\n";
    return text;
}

}  // namespace orvex::testing
