#pragma once
// The three bug-report commands: the report archive in <install>/reports, the
// project's issue form in the browser, and showing the reports folder.
#include "common/result.h"
#include "ready/records.h"
#include "ready/report_zip.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Writes the archive and answers its path; with `send` also opens the issue form.
Result<std::string> save_report(const std::string& install, const std::string& saves, const ReportForm& form,
                                bool send);

// Opens <install>/reports when `zip` is a file in it; else "not a report".
Status show_report(const std::string& install, const std::string& zip);

// Opens the issue form; never fails.
void open_report_github(const std::string& install, const ReportForm& form);

// The crash's own log when the page names one, else the game's newest log.
std::optional<std::filesystem::path> report_log_path(std::string_view install, const ReportForm& form);

// Adds every readable file below `folder` as "<prefix>/<relative path>", in
// listing order, following links to folders but never into a folder already
// being walked (a link back up would otherwise never end).
void list_files_relative(const std::filesystem::path& folder, const std::string& prefix,
                         std::vector<ZipEntry>& entries);

// Opens `url` in the browser unless ORVEX_REPORT_OPEN is "0"; failures ignored.
void open_report_url(const std::string& url);

}  // namespace orvex
