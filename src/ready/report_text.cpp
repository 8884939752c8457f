/*
 * Builds the parts of a bug report from the player's form and the game's log. log_version_and_gpu
 * scans the log once for the game version and GPU name, and report_time turns a Unix time into a
 * UTC display text and a file-name text. report_head and report_tail produce the report file with
 * CRLF line ends; the attachment list and any crash lines come after the head. issue_url builds
 * the issue form's address separately, passing every query value through percent_encode.
 */
#include "ready/report_text.h"

#include "common/text.h"
#include "common/links.h"

#include <chrono>
#include <cstdio>

namespace orvex {
namespace {

// These limits are counted in code points by first_chars: the issue title takes at most 80
// characters of the player's text, and the description at most 4000, crash note included.
constexpr size_t title_chars = 80;
constexpr size_t what_chars = 4000;
constexpr size_t crash_log_lines = 12;

// The first `n` characters (code points) of UTF-8 text.
std::string_view first_chars(std::string_view text, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte starts a code point unless it is a continuation byte (10xxxxxx). Reaching the
        // start of character n+1 cuts the text just before it: for "héllo" and n = 2 the cut comes
        // at byte 3 and leaves "hé". Text with n or fewer characters comes back whole.
        const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_char && count++ == n) return text.substr(0, i);
    }
    return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

std::string or_dash(std::string_view text) { return text.empty() ? std::string("-") : std::string(text); }

}  // namespace

LogFacts log_version_and_gpu(std::string_view log_text) {
    constexpr std::string_view version_mark = "orvex: ORVEX Recomp ";
    constexpr std::string_view gpu_mark = "orvex: window: Vulkan on ";
    LogFacts facts{"unknown", ""};
    bool have_version = false, have_gpu = false;
    for (const auto line : split_lines(log_text)) {
        // Only the first line of each kind counts, and the scan stops once both are found. A log
        // with no version line keeps "unknown", and one with no GPU line keeps the empty name.
        if (!have_version && line.starts_with(version_mark)) {
            facts.version = std::string(trim(line.substr(version_mark.size())));
            have_version = true;
        } else if (!have_gpu && line.starts_with(gpu_mark)) {
            std::string_view gpu = trim(line.substr(gpu_mark.size()));
            gpu = gpu.substr(0, gpu.find(" (API"));
            facts.gpu = std::string(gpu);
            have_gpu = true;
        }
        if (have_version && have_gpu) break;
    }
    return facts;
}

std::vector<std::string_view> last_lines(std::string_view text, size_t n) {
    auto lines = split_lines(text);
    // Keeps only the last n lines: 20 lines with n = 12 lose their first 8.
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

ReportTime report_time(uint64_t unix_seconds) {
    using namespace std::chrono;
    const sys_seconds at{seconds{static_cast<int64_t>(unix_seconds)}};
    // Whole days since the epoch give the date and the remainder gives the time of day: 90061
    // seconds is 1970-01-02 plus 3661 s, so "1970-01-02 01:01:01" and "1970-01-02_010101".
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    char text[64], file[64];
    const int y = static_cast<int>(date.year());
    const unsigned mo = static_cast<unsigned>(date.month()), d = static_cast<unsigned>(date.day());
    const auto h = clock.hours().count(), mi = clock.minutes().count();
    const auto s = clock.seconds().count();
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", y, mo, d, static_cast<int>(h),
                  static_cast<int>(mi), static_cast<int>(s));
    std::snprintf(file, sizeof file, "%04d-%02u-%02u_%02d%02d%02d", y, mo, d, static_cast<int>(h),
                  static_cast<int>(mi), static_cast<int>(s));
    return {text, file};
}

std::string report_head(const ReportForm& form, const LogFacts& facts, const ReportTime& time) {
    std::string out = "ORVEX Recomp bug report (from the launcher)\r\n\r\n";
    out += "What's wrong: " + or_dash(form.kind) + "\r\n";
    out += "How often: " + or_dash(form.often) + "\r\n";
    // Bare LF line ends in the player's text become CRLF, so the whole file keeps one line-end
    // style.
    out += "What happened:\r\n" + replace_all(form.text, "\n", "\r\n") + "\r\n\r\n";
    out += "Version: " + facts.version + "\r\n";
    out += "GPU: " + or_dash(facts.gpu) + "\r\n";
    out += "Launcher: " ORVEX_VERSION "\r\n";
    out += "Time: " + time.text + " UTC\r\n";
    return out;
}

std::string report_tail(const ReportForm& form, const std::vector<std::string>& attachments,
                        std::string_view log_text) {
    std::string out = "Attached: " + (attachments.empty() ? std::string("-") : join_texts(attachments, ", ")) + "\r\n";
    if (form.crashCode) {
        out += "\r\nThe game closed unexpectedly (exit code " + std::to_string(*form.crashCode) +
               "). The log's last lines:\r\n";
        const auto lines = last_lines(log_text, crash_log_lines);
        // The lines are joined with CRLF and end with one CRLF after the last. Without a crash
        // code, no log lines are added at all.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) out += "\r\n";
            out.append(lines[i]);
        }
        out += "\r\n";
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only these unreserved characters pass. Every other byte, UTF-8 bytes included, becomes
        // two uppercase hex digits, so a space gives %20 and é (C3 A9) gives %C3%A9.
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string issue_url(const ReportForm& form, std::string_view version, std::string_view gpu) {
    const std::string kind = form.kind.empty() ? std::string("Bug") : form.kind;
    std::string what = form.text;
    if (form.crashCode)
        what = "The game closed unexpectedly (exit code " + std::to_string(*form.crashCode) + ")." +
               (form.text.empty() ? "" : "\n\n") + form.text;
    // The title uses only the player's text, not the crash note. An empty text with crash code 3
    // gives the title "Bug" and the description "The game closed unexpectedly (exit code 3).".
    const std::string_view title_text = first_chars(form.text, title_chars);
    const std::string title = title_text.empty() ? kind : kind + ": " + std::string(title_text);
    what = std::string(first_chars(what, what_chars));

    return *link_address("issues") + "/new?template=bug.yml&title=" + percent_encode(title) +
           "&what=" + percent_encode(what) + "&often=" + percent_encode(form.often) +
           "&version=" + percent_encode(version) + "&pc=" + percent_encode(gpu);
}

}  // namespace orvex
