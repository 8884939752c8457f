#include "ready/bug_report.h"

#include "ready/game_watch.h"
#include "ready/report_text.h"
#include "support/python_zip.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::latin1_bytes;
using testing::PathFirst;
using testing::read_file;
using testing::read_zip_with_python;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;
using testing::write_stand_in;

struct Report : ::testing::Test {
    TempDir root;
    const fs::path install = root / "install";
    ScopedEnv xdg{"XDG_DATA_HOME", (root / "xdg").string()};
    ScopedEnv open_env{"ORVEX_REPORT_OPEN", "0"};

    ReportForm form(std::string kind = "", std::string often = "", std::string text = "") {
        ReportForm f;
        f.kind = std::move(kind);
        f.often = std::move(often);
        f.text = std::move(text);
        return f;
    }

    // Entry name -> bytes, in archive order.
    std::vector<std::pair<std::string, std::string>> archive(const std::string& path) {
        const auto read = read_zip_with_python(path);
        EXPECT_TRUE(read.is_object());
        if (!read.is_object()) return {};
        // The helper's bad field must be null. Each entry must use method 0 (stored, not
        // compressed), and its data is turned back into raw bytes through latin1_bytes.
        EXPECT_TRUE(read["bad"].is_null());
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& entry : read["entries"]) {
            EXPECT_EQ(entry["method"], 0);
            entries.emplace_back(entry["name"], latin1_bytes(entry["data"]));
        }
        return entries;
    }

    static std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.first);
        return out;
    }
};

// An empty form attaches nothing, not even settings.ini. Empty fields show as "-", unknown values
// as "unknown", and lines end in CRLF.
TEST_F(Report, EmptyFormGivesReportTextAlone) {
    write_file(install / "settings.ini", "X=1\n");
    const uint64_t before = unix_now();
    auto path = save_report(install.string(), "install", form(), false);
    ASSERT_TRUE(path) << path.error();
    const uint64_t after = unix_now();

    // Named by the report time, which lies between the two clock readings.
    bool named_by_time = false;
    // Every second between the two clock readings is tried, since the clock may tick during the
    // save.
    for (uint64_t t = before; t <= after; ++t)
        named_by_time |= *path == (install / "reports" / ("orvex_report_" + report_time(t).file + ".zip")).string();
    EXPECT_TRUE(named_by_time) << *path;

    const auto entries = archive(*path);
    ASSERT_EQ(names(entries), std::vector<std::string>{"report.txt"});
    const std::string& text = entries[0].second;
    EXPECT_EQ(text.rfind("ORVEX Recomp bug report (from the launcher)\r\n\r\nWhat's wrong: -\r\nHow often: -\r\n"
                         "What happened:\r\n\r\n\r\nVersion: unknown\r\nGPU: -\r\nLauncher: 1.6.2\r\nTime: ",
                         0),
              0u)
        << text;
    EXPECT_TRUE(text.ends_with(" UTC\r\nAttached: -\r\n")) << text;
}

// Attachments come in a fixed order: report, game log, settings, save files, build log. Settings
// come along with the log. The game version and GPU shown in the report are read from the log's
// lines.
TEST_F(Report, AttachmentsInTableOrder) {
    write_file(install / "logs" / "orvex_1.log",
               "orvex: ORVEX Recomp 1.4.0\norvex: window: Vulkan on Test GPU (API 1.3)\nbye\n");
    write_file(install / "settings.ini", "ORVEX_WINDOW=windowed\n");
    write_file(install / "save" / "slot" / "one.sav", std::string("\0\1\2", 3));
    write_file(install / "save" / "top.sav", "top");
    write_file(install / "logs" / "build_last.log", "built\n");

    auto f = form("Crash", "Always", "It broke\nbadly");
    f.log = f.save = f.buildLog = true;
    auto path = save_report(install.string(), "install", f, false);
    ASSERT_TRUE(path) << path.error();
    const auto entries = archive(*path);

    auto got = names(entries);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
              (std::vector<std::string>{"report.txt", "log.txt", "settings.ini"}));
    std::sort(got.begin() + 3, got.begin() + 5);  // the save files come in the folder's order
    EXPECT_EQ(got[3], "save/slot/one.sav");
    EXPECT_EQ(got[4], "save/top.sav");
    EXPECT_EQ(got[5], "build_log.txt");

    for (const auto& [name, data] : entries) {
        if (name == "save/slot/one.sav") {
            EXPECT_EQ(data, std::string("\0\1\2", 3));
        } else if (name == "log.txt") {
            EXPECT_EQ(data, read_file(install / "logs" / "orvex_1.log"));
        } else if (name == "build_log.txt") {
            EXPECT_EQ(data, "built\n");
        }
    }
    const std::string& text = entries[0].second;
    EXPECT_NE(text.find("What happened:\r\nIt broke\r\nbadly\r\n\r\nVersion: 1.4.0\r\nGPU: Test GPU\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("Attached: log, settings, save, build log\r\n")) << text;
}

// Without a game log, neither the log nor settings.ini is attached, even though the form asks for
// the log.
TEST_F(Report, NoGameLogMeansNoLogAndNoSettings) {
    write_file(install / "settings.ini", "X=1\n");
    auto f = form();
    f.log = true;
    f.save = true;  // an empty save folder adds nothing and is not named
    fs::create_directories(install / "save");
    auto path = save_report(install.string(), "install", f, false);
    ASSERT_TRUE(path);
    const auto entries = archive(*path);
    EXPECT_EQ(names(entries), std::vector<std::string>{"report.txt"});
    EXPECT_TRUE(entries[0].second.ends_with("Attached: -\r\n"));
}

// The game.ini save path wins over the install's save folder. The settings path is resolved from
// work/build, three levels up to root/elsewhere. The report then ends with the crash code and the
// crash log's last twelve lines (19 to 30).
TEST_F(Report, CrashPieceAndGameIniPlaces) {
    std::string log;
    for (int i = 1; i <= 30; ++i) log += "line " + std::to_string(i) + "\n";
    write_file(root / "crash.log", log);
    // game.ini points at saves and settings elsewhere; those win over the saves mode.
    write_file(install / "work" / "build" / "game.ini",
               "ORVEX_SAVE=" + (root / "elsewhere" / "save").string() +
                   "\nORVEX_SETTINGS_FILE=../../../elsewhere/settings.ini\n");
    write_file(root / "elsewhere" / "save" / "z.sav", "zed");
    write_file(root / "elsewhere" / "settings.ini", "S=2\n");
    write_file(install / "save" / "ignored.sav", "no");

    auto f = form("Crash");
    f.crashLog = (root / "crash.log").string();
    f.crashCode = 3;
    f.log = f.save = true;
    auto path = save_report(install.string(), "install", f, false);
    ASSERT_TRUE(path);
    const auto entries = archive(*path);
    ASSERT_EQ(names(entries), (std::vector<std::string>{"report.txt", "log.txt", "settings.ini", "save/z.sav"}));
    EXPECT_EQ(entries[2].second, "S=2\n");

    std::string tail = "Attached: log, settings, save\r\n\r\nThe game closed unexpectedly (exit code 3). "
                       "The log's last lines:\r\n";
    for (int i = 19; i <= 30; ++i) tail += "line " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(entries[0].second.ends_with(tail)) << entries[0].second;
}

// A link from the save folder back to itself is not followed, so a.sav appears once.
TEST_F(Report, SaveFolderLinkBackUpIsWalkedOnce) {
    write_file(install / "save" / "a.sav", "a");
    fs::create_symlink(install / "save", install / "save" / "loop");
    auto f = form();
    f.save = true;
    auto path = save_report(install.string(), "install", f, false);
    ASSERT_TRUE(path);
    EXPECT_EQ(names(archive(*path)), (std::vector<std::string>{"report.txt", "save/a.sav"}));
}

TEST_F(Report, FolderAndWriteFailures) {
    // reports is a file, so the folder cannot be made. The error ends with one of two OS error
    // codes.
    write_file(install / "reports", "a file, not a folder");
    const auto blocked = save_report(install.string(), "install", form(), false);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().ends_with("(os error 17)") || blocked.error().ends_with("(os error 20)"))
        << blocked.error();

    // Folders in the way of the archive's name for the next few seconds.
    fs::remove(install / "reports");
    const uint64_t now = unix_now();
    // Folders take the archive's name for every second of the next thirty, so the zip cannot be
    // created whenever the save runs.
    for (uint64_t t = now; t < now + 30; ++t)
        fs::create_directories(install / "reports" / ("orvex_report_" + report_time(t).file + ".zip") / "x");
    const auto unwritable = save_report(install.string(), "install", form(), false);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().rfind("couldn't save the report (", 0), 0u) << unwritable.error();
}

// The opener stand-in records its argument; it is not waited for.
std::string wait_for_args(const fs::path& folder) {
    // Polls up to 3000 times at 10 ms, about thirty seconds. It gives an empty string if nothing
    // was ever recorded.
    for (int i = 0; i < 3000; ++i) {
        const auto args = testing::stand_in_args(folder, "xdg-open");
        if (!args.empty()) return args;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// With the variable at 0, neither a save nor open_report_github opens anything. At "1" or unset, a
// save opens the issue form. The title, text, frequency, an unknown version and an empty pc field
// are URL-encoded into the address.
TEST_F(Report, SendOpensTheIssueFormUnlessSwitchedOff) {
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    write_stand_in(bin, "xdg-open", "");
    PathFirst path_first(bin);

    auto f = form("Bug", "Once", "Hi there");
    ASSERT_TRUE(save_report(install.string(), "install", f, true));
    open_report_github(install.string(), f);
    // A fixed wait, since no record is expected to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(testing::stand_in_args(bin, "xdg-open"), "");  // ORVEX_REPORT_OPEN=0

    for (const std::optional<std::string>& value : {std::optional<std::string>("1"), std::optional<std::string>()}) {
        fs::remove(bin / "xdg-open.args");
        ScopedEnv open_on("ORVEX_REPORT_OPEN", value);
        ASSERT_TRUE(save_report(install.string(), "install", f, true));
        const auto url = wait_for_args(bin);
        EXPECT_NE(url.find("/Quennel/ORVEXRecomp/issues/new?template=bug.yml&title=Bug%3A%20Hi%20there&what=Hi%20there"
                           "&often=Once&version=unknown&pc=\n"),
                  std::string::npos)
            << url;
    }

    fs::remove(bin / "xdg-open.args");
    ScopedEnv open_on("ORVEX_REPORT_OPEN", std::nullopt);
    open_report_github(install.string(), f);
    EXPECT_NE(wait_for_args(bin).find("/issues/new?"), std::string::npos);
}

// show_report opens the reports folder itself. Any other path is refused with "not a report": a
// missing zip, one outside, one reached through .., one in a subfolder, or the folder itself.
TEST_F(Report, ShowReportOpensTheReportsFolder) {
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    write_stand_in(bin, "xdg-open", "");
    PathFirst path_first(bin);

    auto zip = save_report(install.string(), "install", form(), false);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(show_report(install.string(), *zip));
    EXPECT_EQ(wait_for_args(bin), (install / "reports").string() + "\n");

    write_file(root / "elsewhere.zip", "");
    write_file(install / "reports" / "sub" / "x.zip", "");
    for (const std::string& bad : {(install / "reports" / "gone.zip").string(), (root / "elsewhere.zip").string(),
                                   (install / "reports" / "sub" / ".." / "x.zip").string(),
                                   (install / "reports" / "sub" / "x.zip").string(), (install / "reports").string()})
        EXPECT_EQ(show_report(install.string(), bad).error(), "not a report") << bad;
}

}  // namespace
}  // namespace orvex
