/*
 * Tests read_range_ahead on a file of 9 MiB + 12345 patterned bytes. The callback must see the
 * requested range in order, in pieces no larger than read_ahead_piece. The call returns false for
 * read errors or offsets that cannot be addressed. Reaching the end of the file, even one that
 * shrinks during the read, ends the stream with success.
 */
#include "common/read_ahead.h"
#include "common/unique_fd.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace orvex {
namespace {

constexpr size_t kMiB = 1 << 20;

struct Streamed {
    bool ok = false;
    std::string bytes;
    size_t largest_piece = 0;
};

// Joins every piece the callback receives and records the largest, so one call checks both order
// and the piece bound.
Streamed stream(int fd, uint64_t offset, uint64_t length) {
    Streamed out;
    out.ok = read_range_ahead(fd, offset, length, [&](std::span<const uint8_t> piece) {
        out.bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        out.largest_piece = std::max(out.largest_piece, piece.size());
    });
    return out;
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // More than is ever read ahead, and a tail shorter than a piece.
        bytes_.resize(9 * kMiB + 12345);
        // Mixing the index with its upper bits makes bytes from the wrong offset differ from the
        // expected ones, even across large distances.
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>((i * 131) ^ (i >> 16));
        testing::write_file(dir_ / "f", bytes_);
        fd_ = UniqueFd(::open((dir_ / "f").c_str(), O_RDONLY));
    }

    testing::TempDir dir_;
    std::string bytes_;
    UniqueFd fd_;
};

// Cases cover zero length, a short range, exactly one MiB and one byte either side of such edges.
TEST_F(ReadAhead, GivesTheRangeInOrderInBoundedPieces) {
    const struct {
        uint64_t offset, length;
    } cases[] = {
        {0, 0},
        {3, 100},
        {0, kMiB},
        {1, kMiB + 1},
        {7, 8 * kMiB + 5},
        {kMiB - 1, 9 * kMiB},  // up to the end of the file exactly
    };
    for (const auto& c : cases) {
        const Streamed got = stream(fd_.get(), c.offset, c.length);
        EXPECT_TRUE(got.ok) << c.offset << "+" << c.length;
        EXPECT_TRUE(got.bytes == bytes_.substr(c.offset, c.length)) << c.offset << "+" << c.length;
        EXPECT_LE(got.largest_piece, read_ahead_piece);
    }
}

// A length far past the end gives every byte up to the end, and an offset beyond the end gives
// nothing; both count as success.
TEST_F(ReadAhead, TheEndOfTheFileEndsTheStreamWithoutError) {
    Streamed got = stream(fd_.get(), 2 * kMiB + 3, UINT64_MAX / 2);
    EXPECT_TRUE(got.ok);
    EXPECT_TRUE(got.bytes == bytes_.substr(2 * kMiB + 3));
    got = stream(fd_.get(), bytes_.size() + 1, 3 * kMiB);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.bytes, "");
}

TEST_F(ReadAhead, AFileThatShrinksWhileReadEndsTheStreamWithoutError) {
    Streamed got;
    got.ok = read_range_ahead(fd_.get(), 0, bytes_.size(), [&](std::span<const uint8_t> piece) {
        // ASSERT_EQ inside the lambda can only return from the lambda, not end the test.
        if (got.bytes.empty()) ASSERT_EQ(::truncate((dir_ / "f").c_str(), 4 * kMiB), 0);
        got.bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    EXPECT_TRUE(got.ok);
    // What was read ahead before the cut may still come; nothing past it.
    EXPECT_LT(got.bytes.size(), bytes_.size());
    EXPECT_TRUE(got.bytes == bytes_.substr(0, got.bytes.size()));
}

// A folder descriptor fails whatever the length, as does -1. An offset near UINT64_MAX fails even
// with length zero, so an empty range does not skip the offset check.
TEST_F(ReadAhead, ReadErrorsAndUnaddressableOffsetsFail) {
    const UniqueFd folder(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY));
    EXPECT_FALSE(stream(folder.get(), 0, 5 * kMiB).ok);
    EXPECT_FALSE(stream(folder.get(), 0, 10).ok);
    EXPECT_FALSE(stream(-1, 0, 5 * kMiB).ok);
    EXPECT_FALSE(stream(fd_.get(), UINT64_MAX - 1, 5 * kMiB).ok);
    EXPECT_FALSE(stream(fd_.get(), UINT64_MAX - 1, 0).ok);
}

}  // namespace
}  // namespace orvex
