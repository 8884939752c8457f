#include "system/system_services.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/unique_fd.h"
#include "system/child_process.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

using testing::PathFirst;
using testing::ScopedEnv;
using testing::stand_in_args;
using testing::TempDir;
using testing::write_file;
using testing::write_stand_in;

// Polls `done` every 20 ms for up to 10 s (a guard against hanging, not a timing).
template <class F>
bool eventually(F done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Gone when its stat file can no longer be opened or read: a process may end while
// the file is read. An ended process not yet reaped (a zombie) still has one to read.
bool process_gone(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const UniqueFd stat(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!stat) return true;
    char first = 0;
    ssize_t n;
    while ((n = ::read(stat.get(), &first, 1)) < 0 && errno == EINTR) {}
    return n != 1;
}

TEST(OpenWithSystem, StartsTheOpenerWithTheTargetAndLeavesNoZombie) {
    TempDir dir;
    // The opener outlives the call a little; its pid is taken for the reaping check.
    write_stand_in(dir.path(), "xdg-open", "echo $$ > \"$0.pid\"; exec sleep 0.2");
    PathFirst path(dir.path());

    const std::string target = "https://example.invalid/a b?c=$(x)&d='e'";
    ASSERT_TRUE(open_with_system(target));
    ASSERT_TRUE(eventually([&] { return !testing::read_file(dir / "xdg-open.pid").empty(); }));
    EXPECT_EQ(stand_in_args(dir.path(), "xdg-open"), target + "\n");

    const pid_t pid = std::stoi(testing::read_file(dir / "xdg-open.pid"));
    // Unreaped, the ended opener would stay in the process table as a zombie.
    EXPECT_TRUE(eventually([&] { return process_gone(pid); }));

    ASSERT_TRUE(open_with_system(dir.path() / "folder with space"));
    EXPECT_TRUE(eventually(
        [&] { return stand_in_args(dir.path(), "xdg-open") == (dir / "folder with space").string() + "\n"; }));
}

TEST(OpenWithSystem, MissingOpenerIsReported) {
    TempDir dir;
    ScopedEnv path("PATH", dir.text());
    const auto result = open_with_system("/tmp");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(FreeBytes, ParseDfOutput) {
    struct Case {
        const char* output;
        std::optional<uint64_t> bytes;
    };
    const Case cases[] = {
        {"    Avail\n  123456789\n", 123456789},
        {"Avail\r\n4096\r\n", 4096},
        {"Avail\n+7\n", 7},
        {"Avail\n18446744073709551615\n", UINT64_MAX},
        {"Avail\n18446744073709551616\n", std::nullopt},
        {"Avail\n-5\n", std::nullopt},
        {"Avail\n12a\n", std::nullopt},
        {"Avail\n1 2\n", std::nullopt},
        {"Avail\n   \n", std::nullopt},
        {"Avail\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_df_avail(c.output), c.bytes) << c.output;
}

TEST(FreeBytes, RealDf) {
    TempDir dir;
    const auto bytes = free_bytes(dir.path());
    ASSERT_TRUE(bytes);
    EXPECT_GT(*bytes, 0u);
}

TEST(FreeBytes, StandInDf) {
    struct Case {
        const char* body;
        std::optional<uint64_t> bytes;
    };
    const Case cases[] = {
        {"printf 'Avail\\n   4096\\n'", 4096},
        {"printf 'Avail\\n   4096\\n'; exit 1", 4096},  // its exit status is not looked at
        {"printf 'Avail\\n-5\\n'", std::nullopt},
        {"exit 0", std::nullopt},
    };
    TempDir dir;
    PathFirst path(dir.path());
    for (const auto& c : cases) {
        write_stand_in(dir.path(), "df", c.body);
        EXPECT_EQ(free_bytes(dir.path()), c.bytes) << c.body;
        EXPECT_EQ(stand_in_args(dir.path(), "df"), "-B1\n--output=avail\n--\n" + dir.text() + "\n");
    }
}

TEST(FreeBytes, MissingDfGivesNone) {
    TempDir dir;
    ScopedEnv path("PATH", dir.text());
    EXPECT_EQ(free_bytes("/"), std::nullopt);
}

TEST(UnzipWithPython, UnpacksOrFails) {
    TempDir dir;
    const auto zip = dir / "game.zip";
    auto made = collect_output(system_command(python_program()).args(
        {"-c", "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('a/b.txt', 'hello')",
         zip.string()}));
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error());

    EXPECT_TRUE(unzip_with_python(zip, dir / "out", 5));
    EXPECT_EQ(testing::read_file(dir / "out" / "a" / "b.txt"), "hello");
    // One byte short of what the entry holds: Python stops before writing it.
    EXPECT_FALSE(unzip_with_python(zip, dir / "short", 4));
    EXPECT_LT(std::filesystem::file_size(dir / "short" / "a" / "b.txt"), 5u);

    write_file(dir / "broken.zip", "this is no zip");
    EXPECT_FALSE(unzip_with_python(dir / "broken.zip", dir / "out2", 100));
    EXPECT_FALSE(unzip_with_python(dir / "missing.zip", dir / "out3", 100));

    ScopedEnv path("PATH", (dir / "out").string());
    EXPECT_FALSE(unzip_with_python(zip, dir / "out4", 100));
}

TEST(KillProcessGroup, KillsTheLeaderAndWhatItStarted) {
    auto leader = system_command("sh")
                      .args({"-c", "sleep 60 & echo $!; wait"})
                      .set_stdout(Stdio::pipe)
                      .new_process_group()
                      .spawn();
    ASSERT_TRUE(leader) << leader.error();
    UniqueFd out = leader->take_stdout();
    std::string line;
    char c;
    while (::read(out.get(), &c, 1) == 1 && c != '\n') line += c;
    const pid_t started = std::stoi(line);

    kill_process_group(leader->pid());
    auto status = leader->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal(), SIGKILL);
    // The sleep, no child of ours, is reaped by whoever adopted it.
    EXPECT_TRUE(eventually([&] {
        const std::string stat = testing::read_file("/proc/" + std::to_string(started) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
}

TEST(KillProcessGroup, ArgumentsAndIdsThatAreNeverAChild) {
    TempDir dir;
    write_stand_in(dir.path(), "kill", "exit 1");
    PathFirst path(dir.path());
    kill_process_group(4242);
    EXPECT_EQ(stand_in_args(dir.path(), "kill"), "-KILL\n--\n-4242\n");
    std::filesystem::remove(dir / "kill.args");
    // -0 and -1 would reach the launcher's own group or every process.
    kill_process_group(0);
    kill_process_group(1);
    kill_process_group(-5);
    EXPECT_EQ(stand_in_args(dir.path(), "kill"), "");
}

// The real pgrep, asked for a name no other process on the machine has: this
// test's own process ID is in it. The game's name itself is checked with a
// stand-in pgrep below.
TEST(GameProcessRunning, SeesAProcessByItsExactName) {
    TempDir dir;
    const std::string name = "orvex-t" + std::to_string(::getpid());
    EXPECT_FALSE(process_named_running(name));
    // A process of that name: sleep started through a link called so.
    std::filesystem::create_symlink("/bin/sleep", dir / name);
    auto game = system_command((dir / name).string()).arg("60").spawn();
    ASSERT_TRUE(game) << game.error();
    struct Reap {
        Child& child;
        ~Reap() {
            (void)child.kill();
            (void)child.wait();
        }
    } reap{*game};
    EXPECT_TRUE(process_named_running(name));
}

TEST(GameProcessRunning, PgrepAnswersOrIsMissing) {
    TempDir dir;
    {
        PathFirst path(dir.path());
        write_stand_in(dir.path(), "pgrep", "echo 123; exit 1");
        EXPECT_FALSE(game_process_running());
        EXPECT_EQ(stand_in_args(dir.path(), "pgrep"), "-x\norvex\n");
        write_stand_in(dir.path(), "pgrep", "echo 123; exit 0");
        EXPECT_TRUE(game_process_running());
    }
    const auto empty = dir / "empty";
    std::filesystem::create_directories(empty);
    ScopedEnv path("PATH", empty.string());
    EXPECT_FALSE(game_process_running());
}

TEST(ReadPipeToEnd, TextOrEmpty) {
    struct Case {
        std::string written;
        std::string read;
    };
    const Case cases[] = {
        {"clash\ta\tb\tc\n", "clash\ta\tb\tc\n"},
        {std::string(200000, 'x'), std::string(200000, 'x')},  // more than a pipe holds
        {"ok \xff", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        UniqueFd writer(ends[1]);
        std::thread feed([&] {
            (void)::write(writer.get(), c.written.data(), c.written.size());
            writer.reset();
        });
        const int read_end = ends[0];
        EXPECT_EQ(read_pipe_to_end(UniqueFd(read_end)), c.read);
        feed.join();
        EXPECT_EQ(::fcntl(read_end, F_GETFD), -1) << "the descriptor is closed";
    }
}

TEST(LauncherUninstaller, BesideTheExecutable) {
    TempDir dir;
    write_file(dir / "with" / "uninstall.exe", "MZ");
    std::filesystem::create_directories(dir / "folder" / "uninstall.exe");
    std::filesystem::create_directories(dir / "linked");
    std::filesystem::create_symlink(dir / "with" / "uninstall.exe", dir / "linked" / "uninstall.exe");
    std::filesystem::create_directories(dir / "dangling");
    std::filesystem::create_symlink(dir / "nothing", dir / "dangling" / "uninstall.exe");

    struct Case {
        const char* folder;
        bool found;
    };
    const Case cases[] = {{"with", true}, {"without", false}, {"folder", false}, {"linked", true}, {"dangling", false}};
    for (const auto& c : cases) {
        const auto found = uninstaller_beside(dir / c.folder / "launcher");
        EXPECT_EQ(found.has_value(), c.found) << c.folder;
        if (found) {
            EXPECT_EQ(*found, dir / c.folder / "uninstall.exe");
        }
    }
    // The test binary is found, and has none beside it.
    EXPECT_EQ(launcher_executable(), std::filesystem::path(ORVEX_TEST_BINARY_DIR) / "orvex_tests");
    EXPECT_EQ(launcher_uninstaller(), std::nullopt);
}

}  // namespace
}  // namespace orvex
