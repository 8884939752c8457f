/*
 * Builds bug reports for an install. It reads the chosen or newest game log, takes its version and
 * GPU facts, and zips a report text together with whichever of the log, settings, save files and
 * last build log the form asks for and can be read. The archive is written atomically under
 * <install>/reports, and the issue page can be opened in the browser with the same facts. Showing
 * a report opens its folder only for a file directly inside that reports folder.
 */
#include "ready/bug_report.h"

#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/file_text.h"
#include "ready/built_game.h"
#include "ready/game_settings.h"
#include "ready/game_watch.h"
#include "ready/report_text.h"
#include "system/system_services.h"

#include <set>
#include <utility>

#include <sys/stat.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Holds the raw log bytes for the archive, a lossy text form for parsing and for the report tail,
// and the facts parsed from that text.
struct ReportLog {
    std::string bytes;
    std::string text;
    LogFacts facts;
};

ReportLog read_report_log(std::string_view install, const ReportForm& form) {
    ReportLog log;
    if (const auto path = report_log_path(install, form)) {
        // A missing or unreadable log leaves bytes empty, and the facts are then parsed from empty
        // text.
        if (auto bytes = read_file(path->native(), report_file_cap)) log.bytes = std::move(*bytes);
    }
    log.text = utf8_lossy(log.bytes);
    log.facts = log_version_and_gpu(log.text);
    return log;
}

// The game.ini value when it names something of the wanted kind, else the
// place the saves mode gives.
std::string game_place(std::string_view install, const char* key, bool folder, const std::string& fallback) {
    const auto value = game_ini_path_value(install, key);
    // The game.ini path is used only when it exists as the right kind; for example, a settings
    // value that names a folder falls back to the saves-mode place.
    if (value && (folder ? is_folder(*value) : is_file(*value))) return *value;
    return fallback;
}

using Walked = std::set<std::pair<dev_t, ino_t>>;

void list_files_below(const fs::path& folder, const std::string& prefix, std::vector<ZipEntry>& entries,
                      Walked& walking) {
    struct stat info {};
    // A folder whose device and inode pair is already on the current walk is skipped, which stops
    // link loops; stat follows links, so a link to an ancestor yields the ancestor's pair.
    if (::stat(folder.c_str(), &info) != 0 || !walking.insert({info.st_dev, info.st_ino}).second) return;
    std::error_code error;
    fs::directory_iterator listing(folder, error), end;
    for (; !error && listing != end; listing.increment(error)) {
        const fs::path& path = listing->path();
        const std::string name = prefix + "/" + path_text(path.filename());
        if (is_folder(path.native())) {
            list_files_below(path, name, entries, walking);
        } else if (auto bytes = read_file(path.native(), report_file_cap)) {
            entries.push_back({name, std::move(*bytes)});
        }
    }
    // The pair is removed on the way out, so a folder reached again by a route that is not a loop
    // is walked again.
    walking.erase({info.st_dev, info.st_ino});
}

}  // namespace

std::optional<fs::path> report_log_path(std::string_view install, const ReportForm& form) {
    if (form.crashLog && !form.crashLog->empty()) return fs::path(*form.crashLog);
    return latest_game_log(install, WallTime{});
}

void list_files_relative(const fs::path& folder, const std::string& prefix, std::vector<ZipEntry>& entries) {
    Walked walking;
    list_files_below(folder, prefix, entries, walking);
}

void open_report_url(const std::string& url) {
    // Comparing an optional with a literal is false when the variable is unset, so an unset
    // variable still lets the browser open.
    if (env_text("ORVEX_REPORT_OPEN") == "0") return;
    (void)open_with_system(url);
}

Result<std::string> save_report(const std::string& install, const std::string& saves, const ReportForm& form,
                                bool send) {
    const ReportLog log = read_report_log(install, form);
    const ReportTime time = report_time(unix_now());
    const SaveLocations places = save_locations(install, saves);

    std::vector<ZipEntry> entries{{"report.txt", report_head(form, log.facts, time)}};
    std::vector<std::string> attached;
    // Settings ride with the log: they are attached only when the log is, even if they could be
    // read alone.
    if (form.log && !log.bytes.empty()) {
        entries.push_back({"log.txt", log.bytes});
        attached.push_back("log");
        const auto settings = game_place(install, "ORVEX_SETTINGS_FILE", false, places.settings_file);
        if (auto bytes = read_file(settings)) {
            entries.push_back({"settings.ini", std::move(*bytes)});
            attached.push_back("settings");
        }
    }
    if (form.save) {
        const size_t before = entries.size();
        list_files_relative(game_place(install, "ORVEX_SAVE", true, places.save_dir), "save", entries);
        if (entries.size() > before) attached.push_back("save");
    }
    if (form.buildLog) {
        if (auto bytes = read_file(join_path(join_path(install, "logs"), "build_last.log"), report_file_cap)) {
            entries.push_back({"build_log.txt", std::move(*bytes)});
            attached.push_back("build log");
        }
    }
    // The tail is appended after all entries are gathered, so it can name exactly what was
    // attached.
    entries.front().data += report_tail(form, attached, log.text);

    const std::string reports = join_path(install, "reports");
    if (auto made = create_folders(reports); !made) return fail(made.error());
    const std::string path = join_path(reports, "orvex_report_" + time.file + ".zip");
    auto archive = zip_archive(entries);
    if (!archive) return fail(archive.error());
    if (auto written = write_file_atomically(path, *archive); !written)
        return fail("couldn't save the report (" + written.error() + ")");

    // The browser opens only after the archive has been written; any failure above returns before
    // this point.
    if (send) open_report_url(issue_url(form, log.facts.version, log.facts.gpu));
    return path;
}

Status show_report(const std::string& install, const std::string& zip) {
    const auto folder = parent_path(zip);
    // Compared part by part: a path that only leads into the folder another way
    // (through "..") is not one of its reports.
    if (!folder || fs::path(*folder) != fs::path(join_path(install, "reports")) ||
        !is_file(zip))
        return fail("not a report");
    // The folder is opened, not the archive.
    return open_with_system(*folder);
}

void open_report_github(const std::string& install, const ReportForm& form) {
    const ReportLog log = read_report_log(install, form);
    open_report_url(issue_url(form, log.facts.version, log.facts.gpu));
}

}  // namespace orvex
