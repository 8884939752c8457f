/*
 * Checks the slash text helpers. slash_fix_target gives the slashed folder for a text with
 * backslashes, or nothing when there are none. normalize_slashes merges runs of slashes and drops
 * a trailing one. rebase_path_text moves a stored path under the new folder only when it lies
 * inside the old one.
 */
#include "slashfix/slash_text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(SlashText, TargetOfAFolderText) {
    struct Case {
        const char* folder;
        std::optional<std::string> target;
    } cases[] = {
        {"/home/p/C:\\Games\\Recomp", "/home/p/C:/Games/Recomp"},
        {"/home/p/C:\\\\Games\\\\Recomp\\", "/home/p/C:/Games/Recomp"},
        {"/home/p//C:\\Games\\", "/home/p/C:/Games"},
        {"\\", "/"},
        {"/home/p/Recomp", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(slash_fix_target(c.folder), c.target) << c.folder;
    EXPECT_EQ(normalize_slashes("//"), "/");
    EXPECT_EQ(normalize_slashes("a//b///c//"), "a/b/c");
}

TEST(SlashText, RebasingStoredPaths) {
    const std::string old_folder = "/h/C:\\G", new_folder = "/h/C:/G";
    struct Case {
        const char* stored;
        const char* rebased;
    } cases[] = {
        {"/h/C:\\G", "/h/C:/G"},
        {"/h/C:\\G\\data\\dlc", "/h/C:/G/data/dlc"},
        {"/h/C:\\G/data\\\\romfs\\", "/h/C:/G/data/romfs"},
        {"/h/C:\\Games\\dlc", "/h/C:\\Games\\dlc"},  // only begins with the same letters
        {"/elsewhere\\x", "/elsewhere\\x"},
        {"", ""},
    };
    // A path that only shares leading letters with the old folder, or lies elsewhere, comes back
    // as stored, backslashes kept.
    for (const auto& c : cases) EXPECT_EQ(rebase_path_text(c.stored, old_folder, new_folder), c.rebased) << c.stored;
}

}  // namespace
}  // namespace orvex
