/*
 * Tests chooser answers scripted in the file named by ORVEX_TEST_DIALOG_ANSWERS. Each call takes
 * the first line, a JSON string path or null for a cancelled dialog, and leaves the rest in the
 * file.
 */
#include "shell/dialog_answers.h"

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_build.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// A test build's queued chooser answers, taken in turn; then the real chooser is back.
TEST(DialogAnswers, TakenInTurn) {
    ORVEX_NEEDS_TEST_BUILD("scripted dialog answers");
    testing::TempDir dir;
    testing::write_file(dir / "answers", "\"/home/p/My Games/base.nsp\"\nnull\n\"\"\n");
    testing::ScopedEnv answers("ORVEX_TEST_DIALOG_ANSWERS", (dir / "answers").string());
    // The outer optional is empty when nothing is queued; the inner one is empty for a null
    // answer.
    auto first = next_dialog_answer();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "/home/p/My Games/base.nsp");
    auto cancelled = next_dialog_answer();
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    auto empty = next_dialog_answer();
    ASSERT_TRUE(empty && *empty);
    EXPECT_EQ(**empty, "");
    EXPECT_FALSE(next_dialog_answer());
    EXPECT_EQ(testing::read_file(dir / "answers"), "");
}

TEST(DialogAnswers, NoneWithoutTheVariable) {
    testing::ScopedEnv answers("ORVEX_TEST_DIALOG_ANSWERS", std::nullopt);
    EXPECT_FALSE(next_dialog_answer());
}

}  // namespace
}  // namespace orvex
