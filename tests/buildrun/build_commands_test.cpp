#include "buildrun/build_commands.h"

#include "support/build_setup.h"
#include "support/recorded_events.h"

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::BuildSetup;
using testing::count_events;
using testing::log_lines;
using testing::wait_for_events;

std::optional<uint32_t> no_addons(const std::string&) { return std::nullopt; }

// Whether the process still lives: a zombie has ended already.
bool process_alive(pid_t pid) {
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool ends(pid_t pid) {
    for (int i = 0; i < 500 && process_alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !process_alive(pid);
}

class BuildCommands : public ::testing::Test, protected BuildSetup {
protected:
    std::string last_done() const {
        const auto events = app.events();
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->name == "build-done") return it->payload;
        return "";
    }
    Running& running() { return *app.shared_running; }
};

TEST_F(BuildCommands, BuildRunsToBuildDone) {
    scenario("success");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(last_done(), R"({"ok":true,"message":""})");
    EXPECT_FALSE(running().running.load());
    // The build's last log line reaches the page before build-done.
    const auto events = app.events();
    EXPECT_EQ(events.back().name, "build-done");
    EXPECT_TRUE(fs::is_regular_file(dir / "install/work/build/orvex"));
}

TEST_F(BuildCommands, NoThreadMeansNoBuildAndTheNextMayStart) {
    scenario("success");
    app.thread_failure = "Resource temporarily unavailable";
    const Status refused = start_build(app, plan, no_addons);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "couldn't start the build: Resource temporarily unavailable");
    EXPECT_FALSE(running().running.load());
    app.thread_failure.reset();
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(app.thread_names(), (std::vector<std::string>{"orvex-build", "orvex-build"}));
}

TEST_F(BuildCommands, FailureIsLoggedAndReported) {
    scenario("silent-fail");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(last_done(), R"({"ok":false,"message":"tools.orvex.build_install failed"})");
    EXPECT_TRUE(read("logs/build_last.log").ends_with("the build failed: tools.orvex.build_install failed\n"));
    EXPECT_EQ(log_lines(app).back(), "the build failed: tools.orvex.build_install failed");
}

TEST_F(BuildCommands, CancelKillsTheGroupRecoversAndAllowsTheNextBuild) {
    scenario("hang");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    EXPECT_EQ(start_build(app, plan, no_addons).error(), "a build is already running");
    // Wait until the tool is running and has started its own child.
    ASSERT_TRUE(wait_for_events(app, "build-step"));
    const auto grandchild_file = dir / "install/stand-in.grandchild";
    while (!fs::exists(grandchild_file) || testing::read_file(grandchild_file).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t grandchild = std::atoi(testing::read_file(grandchild_file).c_str());
    const auto tool = testing::stand_in_runs(install).at(0);

    cancel_build(app);
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(last_done(), R"({"ok":false,"message":"cancelled"})");
    EXPECT_EQ(count_events(app, "build-done"), 1u);
    EXPECT_TRUE(running().cancel.load());
    EXPECT_FALSE(running().child_pid().has_value());

    // The whole group is gone: the tool's own child was killed with it.
    EXPECT_TRUE(ends(tool["pid"].get<pid_t>()));
    EXPECT_TRUE(ends(grandchild));
    const auto runs = testing::stand_in_runs(install);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1]["argv"], nlohmann::json({runs[1]["argv"][0], "--recover"}));

    // The next build starts normally with the cancel flag cleared.
    scenario("success");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done", 2));
    EXPECT_EQ(last_done(), R"({"ok":true,"message":""})");
}

TEST_F(BuildCommands, CancelWithoutABuild) {
    cancel_build(app);
    EXPECT_TRUE(running().cancel.load());
    scenario("success");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(last_done(), R"({"ok":true,"message":""})");
}

TEST_F(BuildCommands, AFaultInsideStillEndsTheBuild) {
    testing::write_file(dir / "dlc/addon2.nsp", "x");
    plan.paths["dlc"] = (dir / "dlc").string();
    scenario("success");
    const AddonRecogniser faulty = [](const std::string&) -> std::optional<uint32_t> {
        throw std::runtime_error("boom");
    };
    ASSERT_TRUE(start_build(app, plan, faulty).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(last_done(), R"({"ok":false,"message":"the build stopped unexpectedly: boom"})");
    EXPECT_FALSE(running().running.load());
}

TEST_F(BuildCommands, RefusedWhileTheGameRuns) {
    EXPECT_FALSE(is_game_running(install));
    fs::create_directories(dir / "install/work/build");
    fs::copy_file("/bin/sleep", dir / "install/work/build/orvex");
    EXPECT_FALSE(is_game_running(install));
    const std::string game = (dir / "install/work/build/orvex").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(game.c_str(), "orvex", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Busy from the moment the child has executed the file.
    while (!is_game_running(install)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(start_build(app, plan, no_addons).error(), "Close the game first, then build again.");
    EXPECT_FALSE(running().running.load());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(count_events(app, "build-done"), 0u);
}

}  // namespace
}  // namespace orvex
