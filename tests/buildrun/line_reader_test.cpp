/*
 * Checks cut_line, which shortens a line to a byte limit at a UTF-8 character boundary and adds
 * the cut mark, and LineReader, which reads lines from a file descriptor under a per-line limit.
 * read_lines feeds a pipe from a second thread so that input far larger than the pipe's buffer can
 * flow while the reader drains it.
 */
#include "buildrun/line_reader.h"

#include "buildrun/line_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace orvex {
namespace {

TEST(CutLine, KeepsShortLinesAndCutsLongOnesAtACharacterWithTheMark) {
    const std::string e_acute = "\u00e9";  // two bytes
    const struct {
        std::string line;
        size_t limit;
        std::string expected;
    } cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd…"},
        {"ab" + e_acute + "c", 3, "ab…"},          // the limit falls inside é: it goes whole
        {"ab" + e_acute + "c", 4, "ab" + e_acute + "…"},
        {"\u4e16\u4e16", 5, "\u4e16…"},           // three-byte characters
        {"\U0001F600\U0001F600", 7, "\U0001F600…"},  // four-byte characters
    };
    // A line of exactly limit bytes keeps no mark. The é case is five bytes; at limit 3 the cut
    // would land between é's two bytes, so only ab is kept.
    for (const auto& c : cases) EXPECT_EQ(cut_line(c.line, c.limit), c.expected) << c.line << " at " << c.limit;
}

// A pipe fed by a thread with `text`, read back line by line.
std::vector<std::string> read_lines(const std::string& text, size_t max_line) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::thread writer([fd = ends[1], &text] {
        for (size_t at = 0; at < text.size();) {
            // write may take only part of the buffer, so the loop resumes at the offset; closing
            // the write end afterwards gives the reader its end of input, which ends the loop on
            // next().
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    LineReader reader{UniqueFd(ends[0]), max_line};
    std::vector<std::string> lines;
    while (const auto line = reader.next()) lines.emplace_back(*line);
    reader.close();
    writer.join();
    return lines;
}

TEST(LineReader, CutsALongLineAndReadsTheNextOneWhole) {
    const std::string long_line(100, 'x');
    // CRLF loses its \r; after the 40 kept x's the rest of the long line is dropped, not given as
    // a new line, and 40 y's fit exactly with no mark.
    EXPECT_EQ(read_lines("short\r\n" + long_line + "\nafter\n" + std::string(40, 'y') + "\n", 40),
              (std::vector<std::string>{"short", std::string(40, 'x') + "…", "after", std::string(40, 'y')}));
}

TEST(LineReader, OneHugeLineWithoutABreakComesOutCutAndTheProtocolAfterItWhole) {
    const std::string huge(16 << 20, 'z');  // far more than the reader keeps
    const auto lines = read_lines(huge + "\n@progress compile 1 2 a.c\n" + huge, 1 << 20);
    ASSERT_EQ(lines.size(), 3u);
    // 16 MiB read through a 1 MiB limit keeps 1 MiB plus the mark.
    EXPECT_EQ(lines[0].size(), (1u << 20) + cut_mark.size());
    EXPECT_TRUE(lines[0].ends_with("z…"));
    EXPECT_EQ(lines[1], "@progress compile 1 2 a.c");
    EXPECT_EQ(lines[2], lines[0]);  // the last, unended line is cut too
}

TEST(LineReader, OnlyTheKeptPartOfACutLineIsLookedAtForUtf8) {
    // With limit 4, the 0xFF past the kept abcd is ignored, but in ab\xff it falls in the kept
    // part and reading stops: neither that line nor never comes back.
    EXPECT_EQ(read_lines("abcdef\xff\nnext\nab\xff\nnever\n", 4),
              (std::vector<std::string>{"abcd…", "next"}));
}

}  // namespace
}  // namespace orvex
