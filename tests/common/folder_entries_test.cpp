/*
 * Tests for collect_entries, which drains a listing source one step at a time, and folder_entries,
 * which lists a real folder. The scripted source lets unreadable steps be placed between names,
 * and a default ListingStep marks the end.
 */
#include "common/folder_entries.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A listing source that gives the steps it was handed, then its end for ever.
std::function<ListingStep()> scripted(std::vector<ListingStep> steps) {
    // The lambda owns its copy of the steps and a cursor, so each call advances by one and calls
    // past the last step keep returning the default end step.
    return [steps = std::move(steps), at = size_t{0}]() mutable {
        return at < steps.size() ? steps[at++] : ListingStep{};
    };
}

const ListingStep unreadable{ListingStep::unreadable, {}};
ListingStep entry(const char* name) { return {ListingStep::entry, name}; }

// Unreadable steps are skipped without ending the listing, and "." and ".." never appear among the
// names.
TEST(CollectEntries, AnEntryThatCannotBeReadIsSkipped) {
    struct Case { std::vector<ListingStep> steps; Names names; };
    const Case cases[] = {
        {{entry("a"), unreadable, entry("b")}, {"a", "b"}},
        {{unreadable, unreadable, entry("first")}, {"first"}},
        {{entry("."), entry("x"), entry(".."), unreadable}, {"x"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(collect_entries(scripted(c.steps)), c.names);
}

// After its first name the source fails on every call. Keeping reads under 1000 checks that
// collect_entries stops after a run of failures instead of looping for ever.
TEST(CollectEntries, AListingThatOnlyFailsEnds) {
    size_t reads = 0;
    const auto names = collect_entries([&] {
        ++reads;
        return reads == 1 ? entry("kept") : unreadable;
    });
    EXPECT_EQ(names, Names{"kept"});
    EXPECT_LT(reads, 1000u);
}

// A link loop, a dangling link and a FIFO are all listed by name. Sorting is needed because the
// listing order is not fixed.
TEST(FolderEntries, EveryKindOfEntryIsListed) {
    testing::TempDir dir;
    testing::write_file(dir / "folder/file", "x");
    fs::create_directories(dir / "folder/sub");
    fs::create_symlink("loop", dir / "folder/loop");
    fs::create_symlink("nowhere", dir / "folder/dangling");
    ASSERT_EQ(::mkfifo((dir / "folder/fifo").c_str(), 0600), 0);
    auto names = folder_entries((dir / "folder").string());
    ASSERT_TRUE(names) << names.error();
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (Names{"dangling", "fifo", "file", "loop", "sub"}));

    EXPECT_EQ(folder_entries((dir / "missing").string()).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(folder_entries((dir / "folder/file").string()).error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace orvex
