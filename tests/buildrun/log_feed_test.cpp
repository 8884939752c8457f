/*
 * Checks LogFeed, which collects log lines between takes: take returns them as one JSON array of
 * strings and empties the feed, or an empty string when nothing waits. Long lines are cut with the
 * mark. Under a flood only the newest lines within max_waiting are kept, behind a note counting
 * the rest.
 */
#include "buildrun/log_feed.h"

#include "buildrun/line_cut.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvex {
namespace {

std::vector<std::string> taken(LogFeed& feed) {
    const std::string payload = feed.take();
    // An empty payload is not JSON, so it maps to no lines here.
    if (payload.empty()) return {};
    return nlohmann::json::parse(payload).get<std::vector<std::string>>();
}

TEST(LogFeed, GivesTheWaitingLinesInOrderOnceAndNothingWhenNoneWait) {
    LogFeed feed;
    EXPECT_EQ(feed.take(), "");
    feed.add("one");
    feed.add("two \"quoted\"");
    feed.add("");
    EXPECT_EQ(taken(feed), (std::vector<std::string>{"one", "two \"quoted\"", ""}));
    EXPECT_EQ(feed.take(), "");
}

TEST(LogFeed, CutsALongLineWithTheMark) {
    LogFeed feed;
    feed.add(std::string(3 * log_line_limit, 'x'));
    EXPECT_EQ(taken(feed), std::vector<std::string>{std::string(log_line_limit, 'x') + "…"});
}

TEST(LogFeed, AFloodKeepsTheNewestLinesWithinItsBoundAndCountsTheRest) {
    const struct {
        size_t lines;
        size_t length;
    } floods[] = {{1'000'000, 40}, {300'000, 0}, {200, 20 * log_line_limit}};
    for (const auto& flood : floods) {
        LogFeed feed;
        for (size_t n = 0; n < flood.lines; ++n) feed.add(std::string(flood.length, 'a') + std::to_string(n));
        const std::string payload = feed.take();
        // Line text within the bound, and JSON's quotes and commas on top.
        EXPECT_LE(payload.size(), 3 * LogFeed::max_waiting) << flood.lines;
        const auto lines = nlohmann::json::parse(payload).get<std::vector<std::string>>();
        ASSERT_GE(lines.size(), 2u);
        const size_t shown = lines.size() - 1;
        // The first entry is the skip note, and what it counts is the rest of the flood: lines
        // minus the shown ones.
        EXPECT_EQ(lines.front(), skipped_lines_text(flood.lines - shown));
        // In the third flood each line is cut with the mark before its number is reached, so the
        // newest line ends with the mark instead.
        EXPECT_TRUE(lines.back().ends_with(std::to_string(flood.lines - 1)) || lines.back().ends_with("…"));
        EXPECT_EQ(feed.take(), "");
    }
}

}  // namespace
}  // namespace orvex
