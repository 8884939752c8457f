/*
 * Tests hex_lower, the Sha256 hasher and sha256_of_file_range, whose digests are checked against
 * sha256 of the same bytes held in memory. The range cases include offsets past the end, piece
 * boundaries and a pipe.
 */
#include "common/read_ahead.h"
#include "common/sha256.h"
#include "common/unique_fd.h"
#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(HexLower, TwoDigitsPerByte) {
    const uint8_t bytes[] = {0x00, 0xAB, 0x10};
    EXPECT_EQ(hex_lower(bytes), "00ab10");
    EXPECT_EQ(hex_lower({}), "");
}

// Feeding "a" then "bc" must match hashing "abc" at once, so update carries its state across calls
// until finish.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hex_lower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex_lower(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 pieces;
    pieces.update(std::string_view("a"));
    pieces.update(std::string_view("bc"));
    EXPECT_EQ(pieces.finish(), sha256("abc"));
}

// Ranges are clipped at the end of the file. An offset past the end gives the digest of no bytes,
// while an offset of UINT64_MAX - 1 or a descriptor of -1 gives none.
TEST(Sha256, FileRangeStopsAtTheEndOfTheFile) {
    testing::TempDir dir;
    std::string bytes(3 << 20, '\0');  // spans several read pieces
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    testing::write_file(dir / "f", bytes);
    const UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY));

    EXPECT_EQ(sha256_of_file_range(fd.get(), 5, 100), sha256(std::string_view(bytes).substr(5, 100)));
    EXPECT_EQ(sha256_of_file_range(fd.get(), 1, bytes.size() - 1), sha256(std::string_view(bytes).substr(1)));
    // Asking for more than is there hashes what is there.
    EXPECT_EQ(sha256_of_file_range(fd.get(), 10, UINT64_MAX / 2), sha256(std::string_view(bytes).substr(10)));
    EXPECT_EQ(sha256_of_file_range(fd.get(), bytes.size() + 5, 10), sha256(""));
    EXPECT_EQ(sha256_of_file_range(fd.get(), UINT64_MAX - 1, 10), std::nullopt);
    EXPECT_EQ(sha256_of_file_range(-1, 0, 10), std::nullopt);
}

// Lengths one byte either side of a piece, over a file of 50 pieces plus 3 bytes, are each tried
// from offset 0 and 9. This shifts where the piece edges fall.
TEST(Sha256, FileRangeDigestsMatchAtPieceEdges) {
    testing::TempDir dir;
    constexpr size_t piece = read_ahead_piece;
    // Past the reading ring more than once, so that the reader waits for room and is woken.
    std::string bytes(50 * piece + 3, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 12));
    testing::write_file(dir / "f", bytes);
    const UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY));

    for (const size_t length : {size_t{0}, size_t{1}, piece - 1, piece, piece + 1, 5 * piece + 7, bytes.size() - 9}) {
        for (const size_t offset : {size_t{0}, size_t{9}}) {
            EXPECT_EQ(sha256_of_file_range(fd.get(), offset, length),
                      sha256(std::string_view(bytes).substr(offset, length)))
                << offset << "+" << length;
        }
    }
}

// Three bytes are waiting in the pipe, yet no digest is given.
TEST(Sha256, FileRangeOfAPipeGivesNone) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd read_end(ends[0]), write_end(ends[1]);
    ASSERT_EQ(::write(write_end.get(), "abc", 3), 3);
    EXPECT_EQ(sha256_of_file_range(read_end.get(), 0, 3), std::nullopt);
}

}  // namespace
}  // namespace orvex
