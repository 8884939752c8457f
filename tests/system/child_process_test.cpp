#include "system/child_process.h"

#include "system/child_roster.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

using testing::PathFirst;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_stand_in;

// Each case gives an AppImage root, a starting environment and the edits expected in order, where
// nullopt removes a variable and a value replaces it; the root's trailing slash is ignored, and a
// root of only slashes trims to nothing and edits no path.
TEST(AppimageEnvFixes, Table) {
    struct Case {
        const char* what;
        const char* appdir;
        Environment env;
        std::vector<EnvEdit> edits;
    };
    const std::string bad_utf8 = "\xff/tmp/.mount_ab/lib";
    // In the first case PATH becomes /usr/bin:/bin and XDG_DATA_DIRS loses its mount entry and its
    // empty one, while OTHER_DIRS keeps its empty entry because nothing of the mount is in it;
    // NEIGHBOUR (.mount_abc only starts like the root), APPIMAGE, HOME, the lower-case name,
    // NOT_TEXT and EMPTY get no edit, and ROOT_ITSELF, equal to the root, is removed.
    const Case cases[] = {
        {"mount entries dropped, outside ones kept",
         "/tmp/.mount_ab/",
         {{"APPDIR", "/tmp/.mount_ab/"},
          {"PATH", "/tmp/.mount_ab/usr/bin:/usr/bin:/bin"},
          {"HOME", "/root"},
          {"LD_LIBRARY_PATH", "/tmp/.mount_ab/usr/lib"},
          {"XDG_DATA_DIRS", "/usr/share::/tmp/.mount_ab/usr/share"},
          {"OTHER_DIRS", "/usr/share::/usr/local/share"},
          {"NEIGHBOUR", "/tmp/.mount_abc/bin"},
          {"APPIMAGE", "/home/u/Orvex.AppImage"},
          {"PYTHONDONTWRITEBYTECODE", "1"},
          {"pythondontwritebytecode", "1"},
          {"NOT_TEXT", bad_utf8},
          {"EMPTY", ""},
          {"ROOT_ITSELF", "/tmp/.mount_ab"}},
         {{"APPDIR", std::nullopt},
          {"PATH", "/usr/bin:/bin"},
          {"LD_LIBRARY_PATH", std::nullopt},
          {"XDG_DATA_DIRS", "/usr/share"},
          {"PYTHONDONTWRITEBYTECODE", std::nullopt},
          {"ROOT_ITSELF", std::nullopt}}},
        {"root without trailing slash", "/tmp/.mount_ab",
         {{"PATH", "/bin:/tmp/.mount_ab"}},
         {{"PATH", "/bin"}}},
        {"root empty after trimming: only the byte-code switch goes", "/",
         {{"APPDIR", "/"}, {"PATH", "/usr/bin:/bin"}, {"PYTHONDONTWRITEBYTECODE", ""}},
         {{"PYTHONDONTWRITEBYTECODE", std::nullopt}}},
        {"only slashes", "///", {{"PATH", "/x"}}, {}},
    };
    // The whole list is compared, so an extra edit or a different order fails.
    for (const auto& c : cases) EXPECT_EQ(appimage_env_fixes(c.appdir, c.env), c.edits) << c.what;
}

TEST(SystemCommand, WithoutAppdirTheEnvironmentIsInherited) {
    ScopedEnv bytecode("PYTHONDONTWRITEBYTECODE", "1");
    // APPDIR unset and APPDIR empty both mean no AppImage: the environment is the current one,
    // byte-code switch and all.
    for (const std::optional<std::string>& appdir : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnv unset("APPDIR", appdir);
        const auto command = system_command("python3");
        EXPECT_EQ(command.program(), "python3");
        EXPECT_TRUE(command.arguments().empty());
        EXPECT_EQ(command.environment(), current_environment());
        EXPECT_EQ(command.env_value("PYTHONDONTWRITEBYTECODE"), "1");
    }
}

TEST(SystemCommand, AppdirCleansTheEnvironmentAndCallerEditsComeLast) {
    ScopedEnv appdir("APPDIR", "/tmp/.mount_zz/");
    ScopedEnv path("PATH", "/tmp/.mount_zz/usr/bin:/usr/bin:/bin");
    ScopedEnv libs("LD_LIBRARY_PATH", "/tmp/.mount_zz/usr/lib");
    ScopedEnv bytecode("PYTHONDONTWRITEBYTECODE", "1");

    auto command = system_command(std::filesystem::path("/usr/bin/env"));
    EXPECT_EQ(command.env_value("PATH"), "/usr/bin:/bin");
    EXPECT_EQ(command.env_value("LD_LIBRARY_PATH"), std::nullopt);
    EXPECT_EQ(command.env_value("APPDIR"), std::nullopt);
    EXPECT_EQ(command.env_value("PYTHONDONTWRITEBYTECODE"), std::nullopt);

    // Caller edits are applied after the AppImage cleanup, so they win even when they put back a
    // variable the cleanup removed.
    command.env("LD_LIBRARY_PATH", "/opt/lib").env("PATH", "/opt/bin").env_remove("HOME");
    EXPECT_EQ(command.env_value("LD_LIBRARY_PATH"), "/opt/lib");
    EXPECT_EQ(command.env_value("PATH"), "/opt/bin");
    EXPECT_EQ(command.env_value("HOME"), std::nullopt);

    // The environment is read again at every call.
    ScopedEnv later("ORVEX_LATER", "yes");
    EXPECT_EQ(system_command("env").env_value("ORVEX_LATER"), "yes");
}

TEST(ChildCommand, ArgumentsReachTheProgramUntouched) {
    // Shell characters, quotes, a backslash and an empty argument: printf prints each argument
    // followed by |, so the trailing empty one adds just the second |.
    const std::string tricky = "$(echo hi); * 'quoted' \"x\" \\";
    auto run = collect_output(system_command("printf").args({"%s|", tricky, ""}));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->out, tricky + "||");
    EXPECT_TRUE(run->status.success());
}

TEST(ChildCommand, EnvironmentWorkingFolderAndEmptyInput) {
    TempDir dir;
    auto env = collect_output(system_command("env").env("ORVEX_PROBE", "1").env_remove("HOME"));
    ASSERT_TRUE(env) << env.error();
    // The leading newline makes the match start a line, not fall inside another variable's value.
    EXPECT_NE(env->out.find("\nORVEX_PROBE=1\n"), std::string::npos);
    EXPECT_EQ(env->out.find("\nHOME="), std::string::npos);

    auto pwd = collect_output(system_command("pwd").current_dir(dir.text()));
    ASSERT_TRUE(pwd) << pwd.error();
    // Compared with the canonical path, as the temp folder may be reached through a symbolic link.
    EXPECT_EQ(pwd->out, std::filesystem::canonical(dir.path()).string() + "\n");

    // cat would wait for the launcher's input if it were not the null device.
    auto cat = collect_output(system_command("cat"));
    ASSERT_TRUE(cat) << cat.error();
    EXPECT_EQ(cat->out, "");
    EXPECT_TRUE(cat->status.success());
}

TEST(ChildCommand, ExitCodeOrSignal) {
    struct Case {
        const char* script;
        std::optional<int> code;
        std::optional<int> signal;
    };
    // kill -TERM $$ makes the shell signal itself, so that case has a signal and no code; success
    // holds only for code 0.
    const Case cases[] = {{"exit 0", 0, std::nullopt}, {"exit 3", 3, std::nullopt}, {"kill -TERM $$", std::nullopt, SIGTERM}};
    for (const auto& c : cases) {
        auto child = system_command("sh").args({"-c", c.script}).spawn();
        ASSERT_TRUE(child) << child.error();
        auto status = child->wait();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->code(), c.code) << c.script;
        EXPECT_EQ(status->signal(), c.signal) << c.script;
        EXPECT_EQ(status->success(), c.code == 0) << c.script;
        // A second wait gives the same answer rather than an error.
        auto again = child->wait();
        ASSERT_TRUE(again);
        // The raw status must match the first wait's exactly.
        EXPECT_EQ(again->raw, status->raw);
    }
}

TEST(ChildCommand, BareNamesAreLookedUpInTheChildsPath) {
    TempDir dir;
    const auto mount = dir / "mount";
    const auto system = dir / "system";
    const auto empty = dir / "empty";
    std::filesystem::create_directories(empty);
    write_stand_in(mount / "bin", "orvex-probe", "echo mount");
    write_stand_in(system, "orvex-probe", "echo system");
    // Three folders hold a probe of the same name that echoes where it lives; the one in plain
    // loses its execute bits right after.
    write_stand_in(dir / "plain", "orvex-probe", "echo plain");
    ::chmod((dir / "plain" / "orvex-probe").c_str(), 0644);

    const auto output_of = [](const ChildCommand& command) -> std::string {
        auto run = collect_output(command);
        // An error becomes its message text, so each expectation below compares one string.
        return run ? run->out : "error: " + run.error();
    };

    {   // Only the child's PATH holds the program.
        // APPDIR is cleared so the child's PATH is exactly the one each command sets.
        ScopedEnv appdir("APPDIR", std::nullopt);
        EXPECT_EQ(output_of(system_command("orvex-probe").env("PATH", system.string())), "system\n");
        // The launcher's PATH finds df, the child's does not.
        EXPECT_EQ(output_of(system_command("df").env("PATH", empty.string())),
                  "error: No such file or directory (os error 2)");
        // A file that cannot be run is passed over; with nothing else it is refused.
        EXPECT_EQ(output_of(system_command("orvex-probe").env("PATH", (dir / "plain").string() + ":" + system.string())),
                  "system\n");
        EXPECT_EQ(output_of(system_command("orvex-probe").env("PATH", (dir / "plain").string())),
                  "error: Permission denied (os error 13)");
        // A program given with a "/" is taken relative to the child's working folder.
        EXPECT_EQ(output_of(system_command("./orvex-probe").current_dir(system.string())), "system\n");
    }
    {   // Under an AppImage the mount's entry has left the child's PATH before the lookup.
        ScopedEnv appdir("APPDIR", mount.string());
        PathFirst path_system(system);
        // PathFirst nests, so the launcher's PATH starts mount/bin:system; only dropping the
        // mount's entry lets the system probe answer.
        PathFirst path_mount(mount / "bin");
        EXPECT_EQ(output_of(system_command("orvex-probe")), "system\n");
    }
}

TEST(ChildCommand, ProcessGroup) {
    auto own = system_command("sleep").arg("30").spawn();
    auto leader = system_command("sleep").arg("30").new_process_group().spawn();
    ASSERT_TRUE(own && leader);
    // Without new_process_group the child shares the test's group; with it, the child leads a
    // group whose id is its own pid.
    EXPECT_EQ(::getpgid(own->pid()), ::getpgrp());
    EXPECT_EQ(::getpgid(leader->pid()), leader->pid());
    for (Child* child : {&*own, &*leader}) {
        ASSERT_TRUE(child->kill());
        auto status = child->wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->signal(), SIGKILL);
        EXPECT_TRUE(child->kill()) << "killing a reaped child does nothing";
    }
}

TEST(ChildCommand, MissingProgramIsReported) {
    auto child = system_command("/nonexistent/orvex-nothing").spawn();
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

// The state letter of a process from /proc, or 0 when it is gone.
char process_state(pid_t pid) {
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The process name in parentheses may itself hold spaces or a ')', so the last ')' is used and
    // the letter sits two places after it: '42 (sleep) S 1 ...' gives 'S'. A missing file reads as
    // empty and gives 0.
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST(Child, WaitWithoutReapingKeepsTheProcessIdTaken) {
    auto running = system_command("sleep").arg("30").spawn();
    ASSERT_TRUE(running);
    // has_exited and try_wait report on a running child without reaping it.
    auto exited = running->has_exited();
    ASSERT_TRUE(exited);
    EXPECT_FALSE(*exited);
    auto not_yet = running->try_wait();
    ASSERT_TRUE(not_yet);
    EXPECT_FALSE(not_yet->has_value());
    ASSERT_TRUE(running->kill());
    ASSERT_TRUE(running->wait());

    auto quick = system_command("sh").args({"-c", "exit 4"}).spawn();
    ASSERT_TRUE(quick);
    // wait_without_reaping returns once the child has ended but leaves it a zombie: /proc shows Z
    // and signal 0 still finds the pid, so the id cannot be handed to another process. The wait
    // that follows reaps it and the /proc entry goes.
    ASSERT_TRUE(quick->wait_without_reaping());
    exited = quick->has_exited();
    ASSERT_TRUE(exited);
    EXPECT_TRUE(*exited);
    EXPECT_EQ(process_state(quick->pid()), 'Z');
    EXPECT_EQ(::kill(quick->pid(), 0), 0);
    auto status = quick->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 4);
    EXPECT_EQ(process_state(quick->pid()), 0);
}

// Waits, up to a limit, for the process to be gone (a zombie has ended already).
bool ends(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // 'Z' counts as ended because the children checked here are reaped only after this returns.
    while (process_state(pid) != 0 && process_state(pid) != 'Z') {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The kernel ends a child with the thread that started it, unless it is marked to
// outlive the launcher. Both are started by one thread, which then ends: the
// children are told in one pass, so once the first has ended the second would
// have been killed as well.
TEST(ChildCommand, EndsWithTheThreadThatStartedItUnlessItOutlivesTheLauncher) {
    std::optional<Child> ending, outliving;
    std::thread([&] {
        ending.emplace(std::move(system_command("sleep").arg("600").spawn().value()));
        outliving.emplace(std::move(system_command("sleep").arg("600").outlives_launcher().spawn().value()));
    }).join();
    ASSERT_TRUE(ends(ending->pid()));
    auto status = ending->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal(), SIGKILL);
    auto still = outliving->try_wait();
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->has_value());
    ASSERT_TRUE(outliving->kill());
    ASSERT_TRUE(outliving->wait());
}

TEST(ChildCommand, InputFromADescriptorOfTheCaller) {
    TempDir dir;
    testing::write_file(dir / "input", "from the caller\n");
    // Opened close-on-exec, so the descriptor cannot reach cat by inheritance; cat reading it
    // shows stdin_from hands it on as standard input.
    const int fd = ::open((dir / "input").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ChildCommand command = system_command("cat");
    command.stdin_from(fd).set_stdout(Stdio::pipe);
    auto child = command.spawn();
    ::close(fd);
    ASSERT_TRUE(child);
    auto run = collect(*child);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "from the caller\n");
}

// Descriptors the launcher's libraries open without close-on-exec stay with the
// launcher: each kind of child sees its three standard streams and nothing else.
// The shell lists its own descriptors (ls is not to count the one it opens).
TEST(ChildCommand, GetsItsStandardStreamsAndNoOtherDescriptor) {
    TempDir dir;
    testing::write_file(dir / "lock", "");
    const int library_fd = ::open("/dev/urandom", O_RDONLY);
    ASSERT_GE(library_fd, 0);
    // The plain open and its copy at 200 or above stand for descriptors a library left without
    // close-on-exec; the child must see neither, high numbers included.
    const int high_fd = ::fcntl(library_fd, F_DUPFD, 200);
    ASSERT_GE(high_fd, 0);
    const int given_fd = ::open((dir / "lock").c_str(), O_RDONLY);  // handed on as standard input
    ASSERT_GE(given_fd, 0);
    // The trailing true keeps sh from running ls in its own place, where $$ would list the
    // descriptor ls opens on the folder.
    const auto lister = [] { return system_command("sh").args({"-c", "ls /proc/$$/fd; true"}); };
    struct Case {
        const char* what;
        ChildCommand command;
    };
    const Case cases[] = {
        {"output collected", lister()},
        {"input from a descriptor of the caller", std::move(lister().stdin_from(given_fd))},
        {"the launcher's own input, the error stream to the null device",
         std::move(lister().set_stderr(Stdio::null))},
        {"outliving the launcher in a group of its own", std::move(lister().outlives_launcher().new_process_group())},
    };
    for (const auto& c : cases) {
        // Copied because the cases are const and set_stdout changes the command.
        ChildCommand command = c.command;
        command.set_stdout(Stdio::pipe);
        auto child = command.spawn();
        ASSERT_TRUE(child) << c.what << ": " << child.error();
        auto run = collect(*child);
        ASSERT_TRUE(run) << c.what;
        // Only 0, 1 and 2: any other descriptor that reached the child would add a line.
        EXPECT_EQ(run->out, "0\n1\n2\n") << c.what;
    }
    ::close(given_fd);
    ::close(high_fd);
    ::close(library_fd);
}

// Ending the roster ends every kept child and the groups they lead, and nothing
// starts afterwards.
TEST(ChildRoster, EndAllKillsKeptChildrenWithTheirGroupsAndRefusesNewOnes) {
    ChildRoster roster;
    // A group leader that starts a child of its own and says which.
    ChildCommand leader_command = system_command("sh");
    leader_command.args({"-c", "sleep 600 & echo $!; wait"}).set_stdout(Stdio::pipe).new_process_group();
    auto leader = leader_command.outlives_launcher().spawn();
    auto alone = system_command("sleep").arg("600").outlives_launcher().spawn();
    ASSERT_TRUE(leader && alone);
    // start takes a flag and a function that starts a child and returns its pid; the leader goes
    // in with true, the lone sleep with false, and end_all must end the leader's whole group.
    ASSERT_TRUE(roster.start(true, [&] { return Result<pid_t>(leader->pid()); }));
    ASSERT_TRUE(roster.start(false, [&] { return Result<pid_t>(alone->pid()); }));
    UniqueFd out = leader->take_stdout();
    std::string line;
    char c;
    while (::read(out.get(), &c, 1) == 1 && c != '\n') line += c;
    // The leader printed its background sleep's pid before waiting; that sleep is no child of the
    // test and can end only through the group.
    const pid_t grandchild = std::stoi(line);

    roster.end_all();
    EXPECT_TRUE(ends(grandchild));
    for (Child* child : {&*leader, &*alone}) {
        auto status = child->wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->signal(), SIGKILL);
    }
    // After end_all, start is refused without the starter ever being called, so no process is
    // made.
    bool started = false;
    auto refused = roster.start(false, [&] {
        started = true;
        return Result<pid_t>(1);
    });
    EXPECT_FALSE(refused);
    EXPECT_FALSE(started);
}

TEST(Collect, ReadsBothStreamsTogether) {
    // Each burst is larger than a pipe's buffer: reading one stream after the other
    // would leave the child blocked on the other.
    auto run = collect_output(system_command("sh").args(
        {"-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; echo end"}));
    ASSERT_TRUE(run) << run.error();
    // Standard output is 300000 zero bytes then end and a newline, 300004 in all; the error stream
    // holds both bursts, 600000.
    EXPECT_EQ(run->out.size(), 300004u);
    EXPECT_EQ(run->out.substr(300000), "end\n");
    EXPECT_EQ(run->err.size(), 600000u);
    EXPECT_FALSE(run->timed_out);
    EXPECT_TRUE(run->status.success());
}

TEST(Collect, TimeLimit) {
    using std::chrono::milliseconds;
    struct Case {
        const char* script;
        bool timed_out;
        const char* out;
    };
    const Case cases[] = {
        {"echo quick", false, "quick\n"},
        {"echo started; exec sleep 30", true, "started\n"},
        // Its streams end long before it does.
        {"exec >&- 2>&-; exec sleep 30", true, ""},
    };
    for (const auto& c : cases) {
        // The limit is short only where a timeout is expected; the others get a long one so a slow
        // machine cannot time them out.
        auto run = collect_output(system_command("sh").args({"-c", c.script}), milliseconds(c.timed_out ? 300 : 20000));
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->timed_out, c.timed_out) << c.script;
        EXPECT_EQ(run->out, c.out) << c.script;
        if (c.timed_out) {
            // A child that outlives the limit is killed, so its status carries SIGKILL.
            EXPECT_EQ(run->status.signal(), SIGKILL) << c.script;
        } else {
            EXPECT_TRUE(run->status.success()) << c.script;
        }
    }
}

TEST(Collect, OnlyTheStreamsThatArePiped) {
    auto child = system_command("sh").args({"-c", "echo out; echo err >&2"})
                     .stdin_null()
                     .set_stdout(Stdio::pipe)
                     .set_stderr(Stdio::null)
                     .spawn();
    ASSERT_TRUE(child);
    // Only standard output is piped, so collect reads just it; the error stream went to the null
    // device and err stays empty.
    auto run = collect(*child);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->out, "out\n");
    EXPECT_EQ(run->err, "");
}

}  // namespace
}  // namespace orvex
