#include "buildrun/tool_runner.h"

#include "buildrun/build_log.h"
#include "buildrun/line_cut.h"
#include "buildrun/line_reader.h"
#include "buildrun/build_feed.h"
#include "support/fake_app.h"
#include "support/game_code_stand_in.h"
#include "support/recorded_events.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace orvex {
namespace {

using testing::FakeApp;
using testing::TempDir;
using testing::read_file;
using testing::write_file;
using Events = testing::EventList;

class ToolRunner : public ::testing::Test {
protected:
    void SetUp() override {
        src = testing::copy_stand_in_game_code(dir / "code");
        install = (dir / "install").string();
        config = install + "/config.toml";
        std::filesystem::create_directories(install);
    }

    Status run(const std::string& scenario, const std::vector<std::string>& args = {"--mode", "files"},
               std::optional<std::string> tools_folder = std::nullopt) {
        // The scenario is written into the install folder before each run, so one fixture serves
        // every behaviour.
        testing::set_stand_in_scenario(install, scenario);
        return run_tool_module(app, running, BuildTools{"python3", src, tools_folder}, config,
                               "tools.orvex.build_install", args);
    }

    Events events() const { return testing::event_list(app); }
    std::vector<std::string> log_lines() const { return testing::log_lines(app); }

    TempDir dir;
    FakeApp app;
    // Running holds the cancel flag and the child process, and run_tool_module reads and updates
    // it.
    Running running;
    std::string src, install, config;
};

TEST_F(ToolRunner, SuccessTurnsLinesIntoEventsInOrder) {
    // The build log is opened only around the run, so the file holds this run's lines alone.
    open_build_log(install + "/build_last.log");
    const auto result = run("success");
    close_build_log();
    ASSERT_TRUE(result.ok()) << result.error();

    auto got = events();
    // The error stream is read on its own thread: its one line may land anywhere.
    const std::pair<std::string, std::string> warning{"build-log", "[\"warning: a note on the error stream\"]"};
    // Once that one line is removed, the remaining events come from standard output, whose order
    // is fixed.
    const auto found = std::find(got.begin(), got.end(), warning);
    ASSERT_NE(found, got.end());
    got.erase(found);
    // The first event echoes the command, the @steps list gains the DLC step, and each log line is
    // its own one-element array.
    const Events want = {
        {"build-log", "[\"> python -m tools.orvex.build_install --mode files\"]"},
        {"build-steps", R"([{"id":"prepare","label":"Prepare","parts":{},"seconds":2},)"
                        R"({"id":"compile","label":"Compile","parts":{"c":1},"seconds":30},)"
                        R"({"id":"dlc","label":"Copying DLC","parts":{},"seconds":1}])"},
        {"build-step", R"({"id":"prepare","state":"start"})"},
        {"build-log", "[\"reading the dump\"]"},
        {"build-step", R"({"id":"prepare","state":"done"})"},
        {"build-step", R"({"id":"compile","state":"start"})"},
        {"build-file", R"({"kind":"count","key":"","seconds":0,"name":"","n":2})"},
        {"build-file", R"({"kind":"start","key":"k1","seconds":3,"name":"src/a b.c","n":0})"},
        {"build-progress", R"({"step":"compile","done":1,"total":2,"what":"src/a b.c"})"},
        {"build-file", R"({"kind":"done","key":"k1","seconds":0,"name":"","n":0})"},
        {"build-progress", R"({"step":"compile","done":2,"total":2,"what":""})"},
        {"build-step", R"({"id":"compile","state":"done"})"},
        {"build-log", "[\"built\"]"},
    };
    EXPECT_EQ(got, want);

    // The log file holds exactly the log lines, in the order the page got them.
    std::string file_text;
    for (const auto& line : log_lines()) file_text += line + "\n";
    EXPECT_EQ(read_file(install + "/build_last.log"), file_text);
    // The child is cleared once the run returns.
    EXPECT_FALSE(running.child.has_value());
}

TEST_F(ToolRunner, ArgumentsFolderAndEnvironment) {
    // ScopedEnv sets CC and unsets PYTHONPYCACHEPREFIX for this test only.
    testing::ScopedEnv cc("CC", "my-cc");
    testing::ScopedEnv prefix("PYTHONPYCACHEPREFIX", std::nullopt);
    // The empty value after --exefs must still reach the tool as an argument of its own.
    ASSERT_TRUE(run("success", {"--mode", "folders", "--exefs", ""}).ok());
    auto runs = testing::stand_in_runs(install);
    ASSERT_EQ(runs.size(), 1u);
    const auto& first = runs[0];
    // As with python -m, the module's own file stands first in its argument list.
    EXPECT_EQ(first["argv"][0], src + "/tools/orvex/build_install.py");
    EXPECT_EQ(first["argv"], nlohmann::json({first["argv"][0], "--mode", "folders", "--exefs", ""}));
    EXPECT_EQ(first["cwd"], src);
    EXPECT_EQ(first["path0"], src);
    EXPECT_EQ(first["env"]["ORVEX_CONFIG"], config);
    EXPECT_EQ(first["env"]["ORVEX_PROGRESS"], "1");
    EXPECT_EQ(first["env"]["ORVEX_PROGRESS_FILES"], "1");
    EXPECT_EQ(first["env"]["PYTHONIOENCODING"], "utf-8");
    // Without the resource builder these stay as the launcher has them.
    EXPECT_EQ(first["env"]["CC"], "my-cc");
    EXPECT_TRUE(first["env"]["PYTHONPYCACHEPREFIX"].is_null());
    EXPECT_TRUE(first["env"]["ORVEX_SDL3_DIR"].is_null());
    // The tool leads its own process group.
    EXPECT_EQ(first["pid"], first["pgid"]);
    // In the echoed command the empty argument shows only as the trailing space.
    EXPECT_EQ(log_lines().front(), "> python -m tools.orvex.build_install --mode folders --exefs ");

    // With the resource builder's tools: CC goes, the cache moves into the install
    // folder, and the SDL folder beside the tools is named once it exists.
    std::filesystem::create_directories(dir / "builder/tools");
    // No arguments this time, so argv holds only the module's file.
    ASSERT_TRUE(run("success", {}, (dir / "builder/tools").string()).ok());
    std::filesystem::create_directories(dir / "builder/sdl3");
    // The sdl3 folder beside tools exists only for this third run, which is why ORVEX_SDL3_DIR
    // appears in runs[2] and not in runs[1].
    ASSERT_TRUE(run("success", {}, (dir / "builder/tools").string()).ok());
    runs = testing::stand_in_runs(install);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]["argv"].size(), 1u);
    EXPECT_TRUE(runs[1]["env"]["CC"].is_null());
    EXPECT_EQ(runs[1]["env"]["PYTHONPYCACHEPREFIX"], install + "/work/pycache");
    EXPECT_TRUE(runs[1]["env"]["ORVEX_SDL3_DIR"].is_null());
    EXPECT_EQ(runs[2]["env"]["ORVEX_SDL3_DIR"], (dir / "builder/sdl3").string());
    const auto lines = log_lines();
    // With no arguments the echoed command ends in a space; there is one per run with the tools
    // folder.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "> python -m tools.orvex.build_install "), 2);
}

TEST_F(ToolRunner, Failures) {
    struct Case { std::string scenario; bool ok; std::string error; };
    // fail20's error text is its last eight error lines, 13 to 20. A tool that fails without
    // output gets the module name and failed. Output on the error stream alone does not make a run
    // fail.
    const Case cases[] = {
        {"fail20", false,
         "error line 13\nerror line 14\nerror line 15\nerror line 16\nerror line 17\nerror line 18\nerror line 19\nerror line 20"},
        {"silent-fail", false, "tools.orvex.build_install failed"},
        {"stderr-ok", true, ""},
    };
    for (const auto& c : cases) {
        const auto result = run(c.scenario);
        EXPECT_EQ(result.ok(), c.ok) << c.scenario;
        if (!c.ok) {
            EXPECT_EQ(result.error(), c.error) << c.scenario;
        }
    }
    // Every error line was logged as well.
    const auto lines = log_lines();
    // Twenty error lines in all reach the log, although the error text kept only eight.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("error line "); }), 20);
}

TEST_F(ToolRunner, InvalidUtf8EndsTheOutputAndCrlfIsTrimmed) {
    // The run still succeeds after output that is not UTF-8.
    ASSERT_TRUE(run("bad-utf8").ok());
    auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "before"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "after the broken line"), lines.end());
    // No build-step event arrives, so no protocol line after the broken one was acted on.
    for (const auto& [name, payload] : events()) EXPECT_NE(name, "build-step") << "read past the broken line";

    ASSERT_TRUE(run("crlf").ok());
    const auto all = events();
    // The \r of each CRLF line is trimmed, so the step line still parses and plain line carries no
    // \r.
    EXPECT_EQ(all[all.size() - 2], (std::pair<std::string, std::string>{"build-step", R"({"id":"compile","state":"done"})"}));
    EXPECT_EQ(all.back(), (std::pair<std::string, std::string>{"build-log", "[\"plain line\"]"}));
}

TEST_F(ToolRunner, AFloodOfOutputIsCutForThePageAndTheProtocolAfterItStillCounts) {
    open_build_log(install + "/build_last.log");
    const auto result = run("flood:20000:3000000");
    close_build_log();
    ASSERT_TRUE(result.ok()) << result.error();

    const auto got = events();
    const std::pair<std::string, std::string> progress{
        "build-progress", R"({"step":"compile","done":1,"total":1,"what":"after the flood"})"};
    EXPECT_NE(std::find(got.begin(), got.end(), progress), got.end());
    const auto lines = log_lines();
    // 20003 counts the echoed command at index 0, the 20000 flood lines at 1 to 20000, the long
    // line at 20001 and the closing line at 20002.
    ASSERT_EQ(lines.size(), 20003u);  // the command, the flood, the long line, the last line
    EXPECT_EQ(lines[1], "flood line 0 of 20000: cc -O2 -c src/game/part_0.c");
    // The page's copy of the long line is cut at log_line_limit.
    EXPECT_EQ(lines[20001], std::string(log_line_limit, 'x') + "…");
    EXPECT_EQ(lines.back(), "the flood is over");
    // Every payload stays within three times the waiting bound, however large the flood.
    for (const auto& [name, payload] : got) EXPECT_LE(payload.size(), 3 * BuildFeed::max_log_waiting) << name;

    // The file keeps every line, the long one as far as the reader keeps it.
    std::istringstream file(read_file(install + "/build_last.log"));
    std::vector<std::string> file_lines;
    for (std::string line; std::getline(file, line);) file_lines.push_back(line);
    ASSERT_EQ(file_lines.size(), 20003u);
    // The file's copy of the long line is cut at LineReader::default_max_line instead of
    // log_line_limit.
    EXPECT_EQ(file_lines[20001], std::string(LineReader::default_max_line, 'x') + "…");
}

TEST_F(ToolRunner, AHugeErrorLineIsCutInTheErrorText) {
    const auto result = run("fail-huge");
    ASSERT_FALSE(result.ok());
    // The error text holds the lines as the page has them, with the huge one cut at
    // log_line_limit.
    EXPECT_EQ(result.error(), "starting\n" + std::string(log_line_limit, 'e') + "…");
}

TEST_F(ToolRunner, CancelledBeforeStartOrPythonMissing) {
    running.cancel = true;
    EXPECT_EQ(run("success").error(), "cancelled");
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(testing::stand_in_runs(install).empty());

    running.cancel = false;
    testing::set_stand_in_scenario(install, "success");
    // The Python path does not exist. The command echo is still logged before the start fails, and
    // the error carries the system's text and code 2.
    const auto result = run_tool_module(app, running, BuildTools{dir.text() + "/no/python3", src, std::nullopt}, config,
                                        "tools.orvex.build_install", {});
    EXPECT_EQ(result.error(), "couldn't start Python (No such file or directory (os error 2))");
    EXPECT_EQ(log_lines(), std::vector<std::string>{"> python -m tools.orvex.build_install "});
}

// Sets the cancel flag when the first build-step arrives, as a cancel whose kill
// did not stop the tool would leave it.
class CancellingApp : public FakeApp {
public:
    explicit CancellingApp(Running& running) : running_(running) {}
    // Setting the flag before passing the event on leaves that build-step in the recorded list as
    // well.
    void emit(const std::string& event, std::string payload) override {
        if (event == "build-step") running_.cancel = true;
        FakeApp::emit(event, std::move(payload));
    }

private:
    Running& running_;
};

TEST_F(ToolRunner, CancelDuringTheRunWinsOverASuccessfulExit) {
    CancellingApp cancelling(running);
    testing::set_stand_in_scenario(install, "success");
    const auto result = run_tool_module(cancelling, running, BuildTools{"python3", src, std::nullopt}, config,
                                        "tools.orvex.build_install", {});
    // The tool exits with success, yet the result is cancelled because the flag was set during the
    // run.
    EXPECT_EQ(result.error(), "cancelled");
    // The tool ran to its end. Its error stream is read on another thread, so
    // "built" need not be the very last line.
    EXPECT_THAT(testing::log_lines(cancelling), ::testing::Contains("built"));
}

TEST(ToolArguments, LaunchScript) {
    // The length pins the script text, so any edit to it fails here first.
    EXPECT_EQ(tool_launch_script.size(), 156u);
    // The arguments are -u for unbuffered Python output, then -c with the script, then the source
    // folder, the module and its own arguments.
    EXPECT_EQ(tool_arguments("/src", "tools.orvex.extract", {"--dlc-only"}),
              (std::vector<std::string>{"-u", "-c", std::string(tool_launch_script), "/src", "tools.orvex.extract",
                                        "--dlc-only"}));
}

}  // namespace
}  // namespace orvex
