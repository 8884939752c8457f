#include "buildrun/build_commands.h"

#include "buildrun/tool_runner.h"

#include "support/build_setup.h"
#include "support/odd_entries.h"
#include "support/recorded_events.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The cancel is sent the moment the runner announces the tool, after it has
// looked at the cancel flag and while the tool's process is being started, before
// it is in the slot; every run must still end, and no tool may be left running.
TEST_F(BuildCommands, ACancelWhileTheToolStartsStopsIt) {
    scenario("hang");
    std::atomic<size_t> announced{0};
    app.on_emit = [&](const std::string& event, const std::string& payload) {
        if (event == "build-log" && payload.starts_with("[\"> python -m ")) ++announced;
    };
    const BuildTools tools{"python3", src, std::nullopt};
    for (size_t round = 0; round < 100; ++round) {
        running().cancel = false;
        auto run = std::async(std::launch::async, [&] {
            return run_tool_module(app, running(), tools, install + "/config.toml", "tools.orvex.build_install", {});
        });
        while (announced.load() <= round) std::this_thread::yield();
        cancel_build(app);
        // A lost cancel leaves the tool hanging: the limit only ends the wait.
        const bool ended = run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended) cancel_build(app);
        ASSERT_TRUE(ended) << "the cancel of round " << round << " was lost";
        ASSERT_EQ(run.get().error(), "cancelled");
    }
    for (const auto& run : testing::stand_in_runs(install)) EXPECT_TRUE(ends(run["pid"].get<pid_t>()));
}

// Processes of another build may still work in the folder (one whose launcher has
// gone): they hold the folder's build lock, and no build starts there until they
// let go of it.
TEST_F(BuildCommands, RefusedWhileAnotherBuildHoldsTheFolder) {
    scenario("success");
    fs::create_directories(dir / "install/work");
    UniqueFd other(::open((dir / "install/work/build.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(start_build(app, plan, no_addons).error(), "a build is already running");
    EXPECT_FALSE(running().running.load());
    EXPECT_TRUE(app.events().empty());

    other.reset();
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done"));
    EXPECT_EQ(last_done(), R"({"ok":true,"message":""})");
    EXPECT_FALSE(running().folder_lock);
}

// Only a regular file of the install folder's own serves as the build lock.
// Whatever else lies at its place is named and no build starts; the call returns
// at once (the open of a FIFO would wait for a writer), and nothing outside the
// install folder is made or changed, not even through a link at work/.
TEST_F(BuildCommands, NoBuildWithoutALockOnARegularFileOfTheFolder) {
    namespace t = testing;
    const fs::path work = dir / "install/work";
    const fs::path lock = work / "build.lock";
    const fs::path outside = dir / "outside";
    const std::string odd_lock = lock.string() + " isn't a regular file. Delete it, then build again.";
    const std::string odd_work = work.string() + " is a link or a file, not a folder. Move it away, then build again.";
    struct Case { std::string what; std::function<void()> make; std::string refusal; };
    std::vector<Case> cases;
    for (const auto& odd : t::odd_entries())
        cases.push_back({std::string(odd.what) + " at the lock", [&, odd] { odd.make(lock, outside); }, odd_lock});
    cases.push_back({"work a link to a folder", [&] {
                         fs::remove(work);
                         fs::create_directory_symlink(outside, work);
                     }, odd_work});
    cases.push_back({"work a file", [&] {
                         fs::remove(work);
                         t::write_file(work, "");
                     }, odd_work});
    scenario("success");
    // A build that started all the same ends before the next case.
    const auto no_build_runs = [&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (running().running.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !running().running.load();
    };
    for (const auto& c : cases) {
        fs::remove_all(work);
        fs::remove_all(outside);
        fs::create_directories(work);
        fs::create_directories(outside);
        c.make();
        const auto before = t::folder_contents(outside);
        const size_t events = app.events().size();
        const auto answer = t::answered_in_time([&] { return start_build(app, plan, no_addons); }, lock);
        if (!answer) {
            ADD_FAILURE() << c.what << ": start_build did not return";
            ASSERT_TRUE(no_build_runs());
            continue;
        }
        EXPECT_FALSE(answer->ok()) << c.what;
        EXPECT_EQ(answer->ok() ? "" : answer->error(), c.refusal) << c.what;
        EXPECT_FALSE(running().running.load()) << c.what;
        EXPECT_FALSE(running().folder_lock) << c.what;
        EXPECT_EQ(t::folder_contents(outside), before) << c.what;
        ASSERT_TRUE(no_build_runs());
        EXPECT_EQ(app.events().size(), events) << c.what;
        EXPECT_TRUE(testing::stand_in_runs(install).empty()) << c.what;
    }
    // With the way clear, the build starts.
    fs::remove_all(work);
    const size_t done = count_events(app, "build-done");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    ASSERT_TRUE(wait_for_events(app, "build-done", done + 1));
    EXPECT_EQ(last_done(), R"({"ok":true,"message":""})");
    EXPECT_TRUE(fs::is_regular_file(lock));
}

// Whatever lies at logs/build_last.log, the build runs to its end without
// waiting on it (a FIFO's open would wait for a reader), writes through no link
// there and changes nothing outside the install folder; the page still gets the lines.
TEST_F(BuildCommands, TheBuildLogIsOnlyEverARegularFileOfItsOwn) {
    scenario("success");
    const fs::path log = dir / "install/logs/build_last.log";
    const fs::path outside = dir / "outside";
    const auto kind = [](const fs::path& path) { return fs::symlink_status(path).type(); };
    for (const auto& odd : testing::odd_entries()) {
        fs::remove_all(log.parent_path());
        fs::remove_all(outside);
        fs::create_directories(log.parent_path());
        fs::create_directories(outside);
        odd.make(log, outside);
        const auto before = testing::folder_contents(outside);
        const auto was = kind(log);
        const size_t done = count_events(app, "build-done");
        ASSERT_TRUE(start_build(app, plan, no_addons).ok()) << odd.what;
        const auto ended = testing::answered_in_time(
            [&] { return wait_for_events(app, "build-done", done + 1); }, log, std::chrono::seconds(120));
        if (!ended) {
            ADD_FAILURE() << odd.what << ": the build did not end";
            ASSERT_TRUE(wait_for_events(app, "build-done", done + 1));
            continue;
        }
        ASSERT_TRUE(*ended) << odd.what;
        EXPECT_EQ(last_done(), R"({"ok":true,"message":""})") << odd.what;
        EXPECT_FALSE(log_lines(app).empty()) << odd.what;
        EXPECT_EQ(testing::folder_contents(outside), before) << odd.what;
        EXPECT_EQ(kind(log), was) << odd.what;
    }
}

// The tools have the locked file as their input, so what they start holds the
// lock too, and a build still running refuses a second start from anywhere.
TEST_F(BuildCommands, TheToolsHoldTheFolderLock) {
    scenario("hang");
    ASSERT_TRUE(start_build(app, plan, no_addons).ok());
    const auto grandchild_file = dir / "install/stand-in.grandchild";
    while (!fs::exists(grandchild_file) || testing::read_file(grandchild_file).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t grandchild = std::atoi(testing::read_file(grandchild_file).c_str());
    const std::string input = fs::read_symlink("/proc/" + std::to_string(grandchild) + "/fd/0").string();
    EXPECT_EQ(input, (dir / "install/work/build.lock").string());
    cancel_build(app);
    ASSERT_TRUE(wait_for_events(app, "build-done"));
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

// Started from a folder of its own, a build with no usable install folder must
// write nothing there.
TEST_F(BuildCommands, RefusesAnInstallFolderThatIsEmptyOrNotAFullPath) {
    scenario("success");
    fs::create_directories(dir / "started-here");
    const fs::path before = fs::current_path();
    fs::current_path(dir / "started-here");
    struct Case { const char* install; const char* refusal; };
    const Case cases[] = {
        {"", "No install folder."},
        {"install", "The install folder must be a full path, starting with \"/\"."},
        {" /games", "The install folder must be a full path, starting with \"/\"."},
        {"./", "The install folder must be a full path, starting with \"/\"."},
    };
    for (const auto& c : cases) {
        plan.install = c.install;
        const Status started = start_build(app, plan, no_addons);
        EXPECT_EQ(started.error(), c.refusal) << c.install;
        // A build that did start must end before the next case and the clean-up.
        if (started) {
            ASSERT_TRUE(wait_for_events(app, "build-done", count_events(app, "build-done") + 1));
        }
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir / "started-here"));
    EXPECT_FALSE(running().running.load());
    EXPECT_TRUE(app.events().empty());
}

TEST_F(BuildCommands, RefusedWhileTheGameRuns) {
    EXPECT_FALSE(is_game_running(install));
    fs::create_directories(dir / "install/work/build");
    fs::copy_file("/bin/sleep", dir / "install/work/build/orvex");
    EXPECT_FALSE(is_game_running(install));
    const std::string game = (dir / "install/work/build/orvex").string();
    // The pipe closes on exec, so its end tells the parent the game has started.
    // Nothing here opens the file for writing until then: an exec meeting such a
    // writer fails with "text file busy" itself.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(game.c_str(), "orvex", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char ignored;
    while (::read(started[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    EXPECT_TRUE(is_game_running(install));
    EXPECT_EQ(start_build(app, plan, no_addons).error(), "Close the game first, then build again.");
    EXPECT_FALSE(running().running.load());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(count_events(app, "build-done"), 0u);
}

}  // namespace
}  // namespace orvex
