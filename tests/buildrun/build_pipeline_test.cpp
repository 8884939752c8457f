#include "buildrun/build_pipeline.h"

#include "buildrun/build_log.h"
#include "support/build_setup.h"
#include "support/file_size_limit.h"
#include "support/recorded_events.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::BuildSetup;
using testing::EventList;
using testing::log_lines;
using testing::write_file;

class BuildPipeline : public ::testing::Test, protected BuildSetup {
protected:
    // Closes the build log after every run, so a test that builds several times starts each build
    // with it closed.
    Status build() {
        auto result = run_build(app, running, plan, testing::addon_by_name);
        close_build_log();
        return result;
    }
    // Each run's value under key, dumped as JSON text.
    std::vector<std::string> runs_of(const std::string& key) {
        std::vector<std::string> values;
        for (const auto& run : testing::stand_in_runs(install)) values.push_back(run[key].dump());
        return values;
    }
    // Shared with run_build; a test sets its cancel flag before building to cancel.
    Running running;
};

TEST_F(BuildPipeline, FilesModeSuccess) {
    // Plants older game code in the install; the build prunes it.
    write_file(dir / "install/builder/game/1.0.0/release.toml", "version = \"1.0.0\"\n");
    scenario("success");
    const auto result = build();
    ASSERT_TRUE(result.ok()) << result.error();

    for (const char* folder : {"data", "work", "mods", "screenshots", "logs", "data/dlc"})
        EXPECT_TRUE(fs::is_directory(dir / ("install/" + std::string(folder)))) << folder;
    // The config points its input and output folders at the install and takes its other paths from
    // the plan.
    EXPECT_EQ(read("config.toml"),
              "# Written by the ORVEX Recomp launcher for this install folder (decision 0050).\n[input]\n"
              "exefs_dir = \"" + install + "/data/exefs\"\nromfs_dir = \"" + install + "/data/romfs\"\n"
              "base_nsp = \"/dump/base.nsp\"\ndlc_dir = \"" + install + "/data/dlc\"\n[output]\n"
              "work_dir = \"" + install + "/work\"\n[tools]\nkeys_dir = \"/dump/keys\"\n");

    const auto runs = testing::stand_in_runs(install);
    // Two runs: the build tool, then the extract for add-ons.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["module"], "build_install");
    EXPECT_EQ(runs[0]["argv"], nlohmann::json({runs[0]["argv"][0], "--mode", "files", "--saves", "install", "--no-fsr", "--no-dlss"}));
    EXPECT_EQ(runs[1]["module"], "extract");
    EXPECT_EQ(runs[1]["argv"], nlohmann::json({runs[1]["argv"][0], "--dlc-only"}));

    const auto lines = log_lines(app);
    // The first three lines: the launcher line, the game code folder, and the tool command echoed
    // after "> ".
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ORVEX Recomp Launcher 1.6.2");
    EXPECT_EQ(lines[1], "game code: " + src);
    EXPECT_EQ(lines[2], "> python -m tools.orvex.build_install --mode files --saves install --no-fsr --no-dlss");
    // The build log file holds the same lines.
    std::string file_text;
    for (const auto& line : lines) file_text += line + "\n";
    EXPECT_EQ(read("logs/build_last.log"), file_text);

    // The add-on step closes the run; the older game code in the install is pruned.
    const auto events = testing::event_list(app);
    // The last four events, from the add-on step.
    const EventList tail(events.end() - 4, events.end());
    EXPECT_EQ(tail, (EventList{{"build-step", R"({"id":"dlc","state":"start"})"},
                               {"build-log", "[\"> python -m tools.orvex.extract --dlc-only\"]"},
                               {"build-log", "[\"extracting add-ons\"]"},
                               {"build-step", R"({"id":"dlc","state":"done"})"}}));
    EXPECT_FALSE(fs::exists(dir / "install/builder/game/1.0.0"));
}

// The install's icon pictures are the game code's: a copy cut short by an
// earlier build, or one of other game code, is written again by the next build,
// and a write that fails part-way leaves the earlier picture whole.
TEST_F(BuildPipeline, IconCopiesFollowTheGameCode) {
    const fs::path icons = fs::path(src) / "work/icon";
    const std::string picture(400000, 'j');
    write_file(icons / "icon.jpg", picture);
    write_file(icons / "orvex.ico", "ico");
    // The install holds a copy cut short of the same picture.
    write_file(dir / "install/work/icon/icon.jpg", picture.substr(0, 94208));
    scenario("success");
    ASSERT_TRUE(build().ok());
    EXPECT_TRUE(read("work/icon/icon.jpg") == picture);
    EXPECT_EQ(read("work/icon/orvex.ico"), "ico");

    const std::string newer(400000, 'n');
    write_file(icons / "icon.jpg", newer);
    {
        // In this scope the 400,000-byte copy can't be written whole; whatever the build returns,
        // the earlier picture must stay.
        testing::FileSizeLimit full(65536);
        (void)build();
    }
    EXPECT_TRUE(read("work/icon/icon.jpg") == picture);
    // With the limit gone, the newer picture is written.
    ASSERT_TRUE(build().ok());
    EXPECT_TRUE(read("work/icon/icon.jpg") == newer);
}

TEST_F(BuildPipeline, ArgumentsForFoldersAndOptions) {
    plan.mode = "folders";
    plan.paths = {{"romfs", "/d/romfs"}};
    plan.fsr = true;
    plan.saves = "appdata";
    const BuildTools tools{"python3", src, std::nullopt};
    // In folders mode --exefs is given even without a path, as an empty value. fsr true drops
    // --no-fsr, while dlss false keeps --no-dlss.
    EXPECT_EQ(build_arguments(app, plan, tools),
              (std::vector<std::string>{"--mode", "folders", "--saves", "appdata", "--exefs", "", "--romfs", "/d/romfs", "--no-dlss"}));

    // Fresh files need protocol 2: from release.toml, else from the tool's answer.
    plan.fresh = true;
    plan.dlss = true;
    // With dlss on, --no-dlss goes, and --fresh-files comes last.
    EXPECT_EQ(build_arguments(app, plan, tools).back(), "--fresh-files");
    write_file(fs::path(src) / "release.toml", "version = \"1.5.0\"\nprotocol = 1\n");
    // protocol = 1 in release.toml leaves --fresh-files out, so the romfs path is last, and a log
    // line says why.
    EXPECT_EQ(build_arguments(app, plan, tools).back(), "/d/romfs");
    EXPECT_EQ(log_lines(app).back(), "fresh files aren't supported by that game code");

    // A release.toml without a protocol leads to asking the tool.
    write_file(fs::path(src) / "release.toml", "version = \"1.5.0\"\n");
    {
        // An answer of 2 with surrounding spaces and a newline reads as 2.
        testing::ScopedEnv answer("ORVEX_STAND_IN_PROTOCOL", "  2\n");
        EXPECT_EQ(game_code_protocol(tools), 2);
    }
    // An empty answer, a word or a decimal each read as protocol 1.
    for (const char* answer : {"", "two", "2.0"}) {
        testing::ScopedEnv env("ORVEX_STAND_IN_PROTOCOL", answer);
        EXPECT_EQ(game_code_protocol(tools), 1) << answer;
    }
    // A python that doesn't exist also gives protocol 1.
    EXPECT_EQ(game_code_protocol({dir.text() + "/no/python", src, std::nullopt}), 1);
}

TEST_F(BuildPipeline, ToolFailureSkipsTheAddonStep) {
    scenario("fail20");
    const auto result = build();
    ASSERT_FALSE(result.ok());
    // The error keeps the tool's last output lines. No step events are sent, and the extract never
    // runs.
    EXPECT_TRUE(result.error().ends_with("error line 19\nerror line 20")) << result.error();
    EXPECT_EQ(testing::count_events(app, "build-step"), 0u);
    EXPECT_EQ(runs_of("module").size(), 1u);
}

TEST_F(BuildPipeline, CancelBeforeTheToolRunsStillRecovers) {
    running.cancel = true;
    scenario("success");
    // The build gives "cancelled", the flag stays set, and the only tool run is --recover.
    EXPECT_EQ(build().error(), "cancelled");
    EXPECT_TRUE(running.cancel.load());
    const auto runs = testing::stand_in_runs(install);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["argv"], nlohmann::json({runs[0]["argv"][0], "--recover"}));
    const auto lines = log_lines(app);
    EXPECT_EQ(lines.back(), "recovered");
    EXPECT_EQ(lines[lines.size() - 2], "> python -m tools.orvex.build_install --recover");
    EXPECT_EQ(testing::count_events(app, "build-step"), 0u);
}

TEST_F(BuildPipeline, FoldersAndConfigCannotBeWritten) {
    write_file(dir / "blocker", "a file");
    plan.install = (dir / "blocker/install").string();
    // A file where a folder must go stops the build with the OS message for the data folder.
    EXPECT_EQ(build().error(), "can't create " + plan.install + "/data: Not a directory (os error 20)");

    plan.install = install;
    fs::create_directories(dir / "install/config.toml");  // a folder where the file goes
    const auto result = build();
    ASSERT_FALSE(result.ok());
    // The error ends with the OS error code; the log has only its opening lines and no tool ran.
    EXPECT_TRUE(result.error().ends_with("(os error 21)")) << result.error();
    EXPECT_EQ(log_lines(app).size(), 2u);  // the version and game-code lines
    EXPECT_TRUE(testing::stand_in_runs(install).empty());
}

TEST_F(BuildPipeline, AddonsAreCopiedOnceAndWhole) {
    write_file(dir / "dlc/addon2.nsp", "two");
    write_file(dir / "dlc/addon3.NSP", "three");
    write_file(dir / "dlc/addon4.nsp", "four");
    write_file(dir / "dlc/other.nsp", "not an add-on");
    write_file(dir / "dlc/addon5.txt", "not an nsp");
    write_file(dir / "install/data/dlc/addon4.nsp", "already here");
    write_file(dir / "install/data/dlc/.addon2.nsp.partial", "cut short");  // an earlier copy that died
    plan.paths["dlc"] = (dir / "dlc").string();
    scenario("success");
    ASSERT_TRUE(build().ok());

    EXPECT_EQ(read("data/dlc/addon2.nsp"), "two");
    EXPECT_EQ(read("data/dlc/addon3.NSP"), "three");
    EXPECT_EQ(read("data/dlc/addon4.nsp"), "already here");
    EXPECT_FALSE(fs::exists(dir / "install/data/dlc/other.nsp"));
    EXPECT_FALSE(fs::exists(dir / "install/data/dlc/.addon2.nsp.partial"));
    const auto lines = log_lines(app);
    // The log reports the add-on count.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "3 add-on(s) copied"), lines.end());
}

TEST_F(BuildPipeline, AddonFolderGoneStillExtracts) {
    plan.paths["dlc"] = (dir / "moved").string();
    scenario("success");
    ASSERT_TRUE(build().ok());
    const auto lines = log_lines(app);
    // A missing add-on folder is logged, and the extract still runs on what is already in
    // data/dlc.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "DLC folder " + plan.paths["dlc"] + " is gone: keeping the add-ons already in data\\dlc"),
              lines.end());
    EXPECT_EQ(testing::stand_in_runs(install).back()["module"], "extract");
}

TEST_F(BuildPipeline, AddonFolderThatCannotBeMadeEndsTheStep) {
    write_file(dir / "dlc/addon2.nsp", "two");
    fs::create_directories(dir / "install/data");
    write_file(dir / "install/data/dlc", "a file where the folder goes");
    plan.paths["dlc"] = (dir / "dlc").string();
    scenario("success");
    const auto result = build();
    ASSERT_FALSE(result.ok());
    // The error ends with one of two OS error codes.
    EXPECT_TRUE(result.error().ends_with("(os error 17)") || result.error().ends_with("(os error 20)")) << result.error();
    const auto events = testing::event_list(app);
    // The dlc step ends failed, as the last event.
    EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"build-step", R"({"id":"dlc","state":"failed"})"}));
    EXPECT_EQ(testing::stand_in_runs(install).back()["module"], "build_install");  // no extract run
}

}  // namespace
}  // namespace orvex
