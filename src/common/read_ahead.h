#pragma once
// Streams a range of a file in large pieces while a thread of its own reads the
// next pieces ahead, so that reading (a copy out of the page cache, or the disk)
// overlaps whatever the caller does with each piece, such as hashing it. Memory
// stays a few pieces however long the range is.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace orvex {

using PieceConsumer = std::function<void(std::span<const uint8_t>)>;

// The largest piece handed on.
inline constexpr size_t read_ahead_piece = 64 * 1024;

// Hands `consume` the `length` bytes of `fd` from `offset`, in order, in pieces of
// at most `read_ahead_piece` bytes. The end of the file ends the stream early without error.
// False on a read error or an offset beyond what the system can address; the
// pieces before it have been consumed.
bool read_range_ahead(int fd, uint64_t offset, uint64_t length, const PieceConsumer& consume);

}  // namespace orvex
