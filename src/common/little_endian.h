#pragma once
// Little-endian numbers in file formats (containers, tickets, zips); callers check that the
// bytes are there.
#include <cstdint>
#include <string_view>

namespace orvex {

inline uint64_t little_endian(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

inline uint64_t le64(std::string_view bytes, size_t at) { return little_endian(bytes, at, 8); }
inline uint32_t le32(std::string_view bytes, size_t at) { return static_cast<uint32_t>(little_endian(bytes, at, 4)); }

}  // namespace orvex
