#pragma once
// The pieces of a bug report: the facts read from the game's log, the report
// text, the report time and the address of the project's issue form.
#include "ready/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct LogFacts {
    std::string version;  // "unknown" when the log names none
    std::string gpu;      // empty when the log names none
};
LogFacts log_version_and_gpu(std::string_view log_text);

// The last `n` lines, in their order; a final line end makes no empty last line.
std::vector<std::string_view> last_lines(std::string_view text, size_t n);

// The report time in UTC: "2026-01-05 07:08:09" and "2026-01-05_070809".
struct ReportTime {
    std::string text;
    std::string file;
};
ReportTime report_time(uint64_t unix_seconds);

// report.txt, "\r\n" line ends: the form and the facts...
std::string report_head(const ReportForm& form, const LogFacts& facts, const ReportTime& time);
// ...then the attachment list and, for a crash, the log's last 12 lines.
std::string report_tail(const ReportForm& form, const std::vector<std::string>& attachments,
                        std::string_view log_text);

// Every byte but ASCII letters, digits, "-", "_", "." and "~" as %XX.
std::string percent_encode(std::string_view text);

// The project's issue form with the report's facts filled in.
std::string issue_url(const ReportForm& form, std::string_view version, std::string_view gpu);

}  // namespace orvex
