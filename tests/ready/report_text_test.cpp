/*
 * Tests the bug-report text helpers. log_version_and_gpu pulls version and GPU from the game's log
 * lines, last_lines gives a log's tail, and report_time formats a Unix time two ways. report_head
 * and report_tail are joined to make a CRLF report whose crash section appears only when crashCode
 * is set. percent_encode and issue_url build a prefilled issue link with a shortened title and
 * description.
 */
#include "ready/report_text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

ReportForm form(std::string kind, std::string often, std::string text) {
    ReportForm f;
    f.kind = std::move(kind);
    f.often = std::move(often);
    f.text = std::move(text);
    return f;
}

// Looks for "&key=", so it finds any parameter except the first. For key "title", start lands just
// after "&title=" (at + 5 + 2). The value runs to the next '&'; when there is none, find gives
// npos and substr clamps to the end. "<missing>" tells an absent key apart from an empty value.
std::string query_value(const std::string& url, const std::string& key) {
    const auto at = url.find("&" + key + "=");
    if (at == std::string::npos) return "<missing>";
    const auto start = at + key.size() + 2;
    return url.substr(start, url.find('&', start) - start);
}

// The first matching line of each kind wins, so the later 9.9.9 and "Other" lines are ignored. The
// double space, the trailing space and the \r are trimmed, and the GPU loses its trailing "(API
// ...)" group.
TEST(ReportLog, VersionAndGpu) {
    const auto facts = log_version_and_gpu(
        "start\r\n"
        "orvex: window: Vulkan on  AMD Radeon RX 6600 (RADV NAVI23) (API 1.3.255)\r\n"
        "orvex: ORVEX Recomp  1.2.0 (abc) \r\n"
        "orvex: ORVEX Recomp 9.9.9\n"
        "orvex: window: Vulkan on Other\n");
    EXPECT_EQ(facts.version, "1.2.0 (abc)");
    EXPECT_EQ(facts.gpu, "AMD Radeon RX 6600 (RADV NAVI23)");

    // The leading spaces keep the line from matching, so version falls back to "unknown" and gpu
    // stays empty.
    const auto none = log_version_and_gpu("  orvex: ORVEX Recomp 1.0\n");  // compared untrimmed
    EXPECT_EQ(none.version, "unknown");
    EXPECT_EQ(none.gpu, "");
}

// A final newline adds no empty line, \r before \n is dropped, asking for more lines than exist
// returns them all, and an empty log gives none.
TEST(ReportLog, LastLines) {
    EXPECT_EQ(last_lines("a\nb\nc\n", 2), (std::vector<std::string_view>{"b", "c"}));
    EXPECT_EQ(last_lines("a\r\nb", 12), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(last_lines("", 12), std::vector<std::string_view>{});
}

// Fields are zero-padded. The file form joins date and time with '_' and drops the colons, and a
// leap day is checked.
TEST(ReportTime, UtcZeroPadded) {
    // 2026-01-05 07:08:09 UTC
    const auto t = report_time(1767596889);
    EXPECT_EQ(t.text, "2026-01-05 07:08:09");
    EXPECT_EQ(t.file, "2026-01-05_070809");
    EXPECT_EQ(report_time(0).text, "1970-01-01 00:00:00");
    EXPECT_EQ(report_time(951782400).file, "2000-02-29_000000");  // a leap day
}

// Empty kind, often, GPU and attachment list each print "-". With no crashCode the tail is only
// the Attached line.
TEST(ReportText, EmptyFormReadsDashes) {
    const auto head = report_head(form("", "", ""), {"unknown", ""}, report_time(0));
    const auto tail = report_tail(form("", "", ""), {}, "");
    EXPECT_EQ(head + tail,
              "ORVEX Recomp bug report (from the launcher)\r\n\r\n"
              "What's wrong: -\r\nHow often: -\r\nWhat happened:\r\n\r\n\r\n"
              "Version: unknown\r\nGPU: -\r\nLauncher: 1.6.2\r\nTime: 1970-01-01 00:00:00 UTC\r\n"
              "Attached: -\r\n");
}

TEST(ReportText, LinesAttachmentsAndCrash) {
    auto f = form("Crash", "Always", "one\ntwo\nthree");
    const auto head = report_head(f, {"1.2.0", "GPU X"}, report_time(0));
    // Newlines in the player's text come out as CRLF, and the text is followed by a blank line.
    EXPECT_NE(head.find("What's wrong: Crash\r\nHow often: Always\r\nWhat happened:\r\none\r\ntwo\r\nthree\r\n\r\n"
                        "Version: 1.2.0\r\nGPU: GPU X\r\n"),
              std::string::npos);

    // Without a crashCode, the log argument is not used.
    EXPECT_EQ(report_tail(f, {"log", "settings", "save"}, "x\n"), "Attached: log, settings, save\r\n");

    std::string log;
    for (int i = 1; i <= 30; ++i) log += "line " + std::to_string(i) + "\n";
    f.crashCode = 3;
    std::string expected = "Attached: -\r\n\r\nThe game closed unexpectedly (exit code 3). The log's last lines:\r\n";
    for (int i = 19; i <= 30; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(report_tail(f, {}, log), expected);

    // An empty log still gets the crash sentence, followed only by a blank line.
    f.crashCode = -1;
    EXPECT_EQ(report_tail(f, {}, ""),
              "Attached: -\r\n\r\nThe game closed unexpectedly (exit code -1). The log's last lines:\r\n\r\n");
}

// Only letters, digits and "-_.~" stay as they are. Every other byte, '/' included, becomes
// uppercase %XX, one per UTF-8 byte.
TEST(IssueUrl, PercentEncoding) {
    EXPECT_EQ(percent_encode("a b\n-_.~Az09"), "a%20b%0A-_.~Az09");
    EXPECT_EQ(percent_encode("\u00e9/&?"), "%C3%A9%2F%26%3F");
}

// With an empty kind the title is prefixed "Bug: ".
TEST(IssueUrl, FormFilledIn) {
    auto f = form("", "Sometimes", "It froze");
    const auto url = issue_url(f, "1.2.0", "GPU X");
    EXPECT_EQ(url.substr(url.find("/issues/new?")),
              "/issues/new?template=bug.yml&title=Bug%3A%20It%20froze&what=It%20froze&often=Sometimes"
              "&version=1.2.0&pc=GPU%20X");
    EXPECT_NE(url.find("/Quennel/ORVEXRecomp/issues/new?"), std::string::npos);

    // The title takes 80 characters (not bytes) of the player's text; the crash
    // sentence goes before the text in "what" only.
    f = form("Crash", "", "");
    // 100 two-byte characters: the title keeps 80 characters, which is 160 bytes encoded as 80
    // "%C3%A9".
    for (int i = 0; i < 100; ++i) f.text += "\u00e9";
    f.crashCode = 7;
    const auto crash = issue_url(f, "v", "");
    std::string title = "Crash%3A%20";
    for (int i = 0; i < 80; ++i) title += "%C3%A9";
    EXPECT_EQ(query_value(crash, "title"), title);
    EXPECT_EQ(query_value(crash, "what").rfind("The%20game%20closed%20unexpectedly%20%28exit%20code%207%29.%0A%0A%C3%A9", 0), 0u);
    EXPECT_EQ(query_value(crash, "often"), "");
    EXPECT_EQ(query_value(crash, "pc"), "");

    // An empty text: the kind alone, and the crash sentence alone.
    f.text.clear();
    const auto bare = issue_url(f, "v", "g");
    EXPECT_EQ(query_value(bare, "title"), "Crash");
    EXPECT_EQ(query_value(bare, "what"), "The%20game%20closed%20unexpectedly%20%28exit%20code%207%29.");

    // "what" is cut at 4000 characters.
    f = form("Bug", "", std::string(5000, 'w'));
    EXPECT_EQ(query_value(issue_url(f, "", ""), "what"), std::string(4000, 'w'));
}

}  // namespace
}  // namespace orvex
