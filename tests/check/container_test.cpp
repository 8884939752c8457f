/*
 * Checks open_container and read_container_entry. open_container reads an NSP (a PFS0 partition)
 * or an XCI game card image and lists each entry's name, absolute file offset and size.
 * read_container_entry reads one listed entry, up to a byte limit. Images are built in a temporary
 * folder by the support helpers. Failures come back as short fixed error texts rather than
 * exceptions, and bad entry offsets only show up when an entry is read.
 */
#include "check/container.h"
#include "support/dump_images.h"
#include "support/odd_entries.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::ImageEntry;

// Gives each case its own temporary folder. write returns the full path, so it can be passed
// straight to open_container.
class ContainerTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, std::string_view bytes) {
        const std::string path = dir / name;
        testing::write_file(path, bytes);
        return path;
    }
    testing::TempDir dir;
};

TEST_F(ContainerTest, NspEntriesWithAbsoluteOffsets) {
    const std::string path = write("a.nsp", testing::pfs0({{"one.tik", "12345"}, {"two.nca", "abc"}}));
    const auto container = open_container(path);
    ASSERT_TRUE(container) << container.error();
    EXPECT_FALSE(container->is_xci);
    ASSERT_EQ(container->entries.size(), 2u);
    EXPECT_EQ(container->entries[0].name, "one.tik");
    EXPECT_EQ(container->entries[1].name, "two.nca");
    // 16 header + 2 * 24 entries + "one.tik\0two.nca\0" (16) = 80
    EXPECT_EQ(container->entries[0].offset, 80u);
    // The second entry starts right after the first entry's five bytes: 80 + 5 = 85.
    EXPECT_EQ(container->entries[1].offset, 85u);
    EXPECT_EQ(container->entries[1].size, 3u);
    // 4096 is the most bytes the read may return, so all three bytes fit.
    EXPECT_EQ(read_container_entry(path, container->entries[1], 4096), "abc");
}

TEST_F(ContainerTest, EmptyNspOpens) {
    const auto container = open_container(write("e.nsp", testing::pfs0({})));
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->entries.empty());
}

TEST_F(ContainerTest, NamesFromTheStringTable) {
    testing::PartitionOptions options;
    options.string_table = std::string("first\0sec\xFFond", 13);  // no zero after the last name
    const std::string image = testing::partition(
        "PFS0", {{"", "", {}, 0}, {"", "", {}, 6}, {"", "", {}, 13}, {"", "", {}, 500}}, options);
    const auto container = open_container(write("n.nsp", image));
    ASSERT_TRUE(container);
    ASSERT_EQ(container->entries.size(), 4u);
    EXPECT_EQ(container->entries[0].name, "first");
    EXPECT_EQ(container->entries[1].name, "sec\uFFFDond");  // runs to the table's end, bad byte replaced
    EXPECT_EQ(container->entries[2].name, "");  // at the table's end
    EXPECT_EQ(container->entries[3].name, "");  // past it
}

TEST_F(ContainerTest, XciAtEitherStart) {
    // The game partition must be found whether or not the image carries an extra area before its
    // header.
    for (const bool extra_area : {false, true}) {
        const std::string path = write("g.xci", testing::xci_with_game({{"game.nca", "body"}}, extra_area));
        const auto container = open_container(path);
        ASSERT_TRUE(container) << container.error();
        EXPECT_TRUE(container->is_xci);
        ASSERT_EQ(container->entries.size(), 1u);
        EXPECT_EQ(container->entries[0].name, "game.nca");
        EXPECT_EQ(read_container_entry(path, container->entries[0], 4), "body");
    }
}

TEST_F(ContainerTest, ErrorTexts) {
    std::string damaged_root = testing::xci_with_game({});
    // Overwriting the four bytes at 0x200 spoils the root partition's header.
    damaged_root.replace(0x200, 4, "XXXX");
    std::string damaged_root_second_header = damaged_root;  // "HEAD" at 0x100 wins over a good image at 0x1000
    damaged_root_second_header.resize(0x1000, '\0');
    damaged_root_second_header += testing::xci_with_game({});
    // A count of 4097 files and a string table of 0x100001 bytes are each refused as not an NSP at
    // all, rather than as damage.
    std::string too_many = testing::pfs0({{"a", "b"}});
    too_many[4] = 0x01; too_many[5] = 0x10;  // 4097 files
    std::string big_strings = testing::pfs0({});
    big_strings[10] = 0x10; big_strings[8] = 0x01;  // 0x100001 bytes
    std::string short_header = testing::xci_with_game({});
    // Cutting the file at 0x134 ends it inside the eight bytes at 0x130, which the far-root case
    // below overwrites.
    short_header.resize(0x134);

    struct Case { std::string name; std::string bytes; std::string error; };
    // In "no-game" the partition named "Secure" with a capital letter does not count, so the game
    // partition is looked up by its exact lowercase name.
    const Case cases[] = {
        {"empty", "", "it isn't an NSP or XCI"},
        {"short", "PFS0\x01", "it isn't an NSP or XCI"},
        {"text", std::string(0x2000, 'x'), "it isn't an NSP or XCI"},
        {"too-many", too_many, "it isn't an NSP or XCI"},
        {"big-strings", big_strings, "it isn't an NSP or XCI"},
        {"root", damaged_root, "its partition table is damaged"},
        {"root-first", damaged_root_second_header, "its partition table is damaged"},
        {"no-game", testing::xci({{"update", testing::hfs0({})}, {"normal", testing::hfs0({})},
                                  {"logo", testing::hfs0({})}, {"Secure", testing::hfs0({})}}),
         "it has no game partition"},
        {"bad-game", testing::xci({{"secure", "not a partition"}}), "its game partition is damaged"},
        {"short-header", short_header, "the file ends too early"},
    };
    // Every file here must fail, and its error text must match exactly.
    for (const auto& c : cases) {
        const auto container = open_container(write(c.name, c.bytes));
        ASSERT_FALSE(container) << c.name;
        EXPECT_EQ(container.error(), c.error) << c.name;
    }
}

TEST_F(ContainerTest, FolderAndMissingFile) {
    std::filesystem::create_directory(dir / "folder.nsp");
    const auto folder = open_container(dir / "folder.nsp");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "it isn't an NSP or XCI");
    // A FIFO is not waited on: nothing would ever write to it.
    ASSERT_EQ(::mkfifo((dir / "fifo.nsp").c_str(), 0600), 0);
    // answered_in_time gives an empty optional when the call does not return in time, which is how
    // waiting on the FIFO would show up.
    const auto fifo = testing::answered_in_time([&] { return open_container(dir / "fifo.nsp"); }, dir / "fifo.nsp");
    ASSERT_TRUE(fifo.has_value()) << "open_container waited on the FIFO";
    // A FIFO is refused with the same text as a folder.
    EXPECT_EQ(fifo->ok() ? "" : fifo->error(), "it isn't an NSP or XCI");
    const auto missing = open_container(dir / "missing.nsp");
    ASSERT_FALSE(missing);
    // The OS message and error number are appended in parentheses after "can't open it".
    EXPECT_EQ(missing.error(), "can't open it (No such file or directory (os error 2))");
}

TEST_F(ContainerTest, HostileOffsetsAndSizes) {
    // Offsets that wrap around or lie past the file only fail when read.
    const std::string path = write("h.nsp", testing::pfs0({{"a", "xy"}}));
    // Offset UINT64_MAX - 1 plus 2 bytes wraps past zero, offset 1 << 20 lies beyond the small
    // file, and 4097 bytes exceeds the 4096 limit. Each read gives nullopt instead of throwing.
    EXPECT_EQ(read_container_entry(path, {"a", UINT64_MAX - 1, 2}, 4096), std::nullopt);
    EXPECT_EQ(read_container_entry(path, {"a", 1 << 20, 2}, 4096), std::nullopt);
    EXPECT_EQ(read_container_entry(path, {"a", 0, 4097}, 4096), std::nullopt);
    // Offset 0 returns the PFS0 magic, which shows that offsets count from the start of the file.
    EXPECT_EQ(read_container_entry(path, {"a", 0, 4}, 4096), "PFS0");
    EXPECT_EQ(read_container_entry(dir / "gone", {"a", 0, 4}, 4096), std::nullopt);

    std::string root_far = testing::xci_with_game({});
    // Filling the eight bytes at 0x130 with 0xFF is reported as a damaged partition table while
    // opening, unlike the entry offsets above, which only fail when read.
    root_far.replace(0x130, 8, std::string(8, '\xFF'));
    const auto container = open_container(write("far.xci", root_far));
    ASSERT_FALSE(container);
    EXPECT_EQ(container.error(), "its partition table is damaged");
}

}  // namespace
}  // namespace orvex
