#pragma once
// Zips written byte by byte, so that a test can make one lie: an entry whose
// central directory gives another unpacked size than its data holds. Entries
// are stored (not compressed); a declared size that does not fit in 32 bits
// goes into a zip64 extra field, as zip writers put it.
#include "support/temp_dir.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::testing {

struct CraftedEntry {
    std::string name;
    std::string data;
    std::optional<uint64_t> declared;  // the unpacked size the directory gives; none: the data's size
};

namespace crafted_zip_detail {
// Little-endian fields, each a value and its width in bytes.
inline void put(std::string& out, std::initializer_list<std::pair<uint64_t, int>> fields) {
    for (const auto& [value, width] : fields)
        for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace crafted_zip_detail

inline void write_crafted_zip(const std::filesystem::path& zip, const std::vector<CraftedEntry>& entries) {
    using crafted_zip_detail::put;
    std::string out, directory;
    for (const auto& entry : entries) {
        const uint64_t declared = entry.declared.value_or(entry.data.size());
        const bool wide = declared >= 0xFFFFFFFF;
        // The CRC of what an honest reader stops at: the declared length or the data.
        const size_t checked = static_cast<size_t>(std::min<uint64_t>(declared, entry.data.size()));
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(checked));
        std::string extra;
        if (wide) {
            put(extra, {{0x0001, 2}, {8, 2}, {declared, 8}});
        }
        const uint64_t offset = out.size();
        out += "PK\x03\x04";
        const uint64_t size_field = wide ? 0xFFFFFFFF : declared;
        put(out, {{45, 2}, {0, 2}, {0, 2}, {0, 4}, {crc, 4}, {entry.data.size(), 4}, {size_field, 4},
                  {entry.name.size(), 2}, {extra.size(), 2}});
        out += entry.name + extra + entry.data;

        directory += "PK\x01\x02";
        put(directory, {{45, 2}, {45, 2}, {0, 2}, {0, 2}, {0, 4}, {crc, 4}, {entry.data.size(), 4},
                        {size_field, 4}, {entry.name.size(), 2}, {extra.size(), 2}, {0, 2}, {0, 2}, {0, 2},
                        {0, 4}, {offset, 4}});
        directory += entry.name + extra;
    }
    const uint64_t directory_at = out.size();
    out += directory;
    out += "PK\x05\x06";
    put(out, {{0, 2}, {0, 2}, {entries.size(), 2}, {entries.size(), 2}, {directory.size(), 4}, {directory_at, 4},
              {0, 2}});
    write_file(zip, out);
}

}  // namespace orvex::testing
