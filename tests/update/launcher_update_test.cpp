/*
 * Tests the launcher's self-update: download_launcher_update fetches a setup program into a
 * private folder under TMPDIR and remembers it in a slot, and run_launcher_update hashes that file
 * again, starts it, empties the slot and makes the app exit. The LauncherUpdate fixture points
 * TMPDIR at its own temporary folder and publishes a shell script as the setup program that
 * records its arguments. On teardown it spoils any downloaded file so that one run_launcher_update
 * call empties the slot. The file also tests launcher_download_allowed, open_private_folder's
 * checks of owner, mode and symlinks, and open_release_page's URL filter.
 */
#include "update/launcher_update.h"

#include "common/sha256.h"
#include "support/fake_app.h"
#include "support/update_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::ReleaseServer;
using testing::ScopedEnv;
using testing::TempDir;
using testing::UpdateEnv;
using testing::read_file;
using testing::write_file;

// Version 1.7.0, the one publish places on the server, used to build launcher_download_url.
const Version next{1, 7, 0};

// The private folders made under the test's temporary folder.
size_t private_folders(const fs::path& tmp) {
    // Counts only entries with the prefix, ignoring anything else in tmp.
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(tmp))
        if (entry.path().filename().string().starts_with("ORVEX Recomp-")) ++count;
    return count;
}

class LauncherUpdate : public ::testing::Test {
protected:
    // tmp is declared before tmpdir, and members are built in declaration order, so the folder
    // exists when tmp.text() is read for TMPDIR.
    TempDir root, dir, tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.text()};
    FakeApp app;
    fs::path setup;

    // Publishes a setup program: a script that records its arguments.
    std::string publish(const std::string& body) {
        // Writes body as the setup program at the release path for 1.7.0 and returns its
        // lower-case hex digest.
        setup = root / "Quennel/ORVEXRecomp/releases/download/launcher-v1.7.0/ORVEX-Recomp-Launcher-1.7.0-setup.exe";
        write_file(setup, body);
        return hex_lower(sha256(body));
    }
    // A shell script that writes each argument on its own line to dir/setup.args; the path is
    // single-quoted for the shell.
    std::string recorder() { return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "setup.args").string() + "'\n"; }

    // Empties the remembered slot for the next test without starting anything:
    // a changed setup program is refused, and the slot is emptied all the same.
    void TearDown() override {
        // The slot outlives the fixture, so without this a later test's "no checked installer"
        // expectation would see this test's download.
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            for (const auto& file : fs::directory_iterator(entry.path())) write_file(file.path(), "changed");
        (void)run_launcher_update(app);
    }
};

TEST_F(LauncherUpdate, DownloadCheckAndHandOver) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    const std::string digest = publish(recorder());
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());

    // Nothing is remembered before a download.
    EXPECT_EQ(run_launcher_update(app).error(), "no checked installer");
    ASSERT_TRUE(download_launcher_update("v1.7.0", launcher_download_url(next), digest, nullptr).ok());
    ASSERT_EQ(private_folders(tmp.path()), 1u);
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        struct stat info {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        // The private folder allows its owner only: mode exactly 0700.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::exists(entry.path() / "ORVEX-Recomp-Launcher-1.7.0-setup.exe"));
    }

    // A successful start empties the slot, so the next call has nothing to run.
    ASSERT_TRUE(run_launcher_update(app).ok());
    EXPECT_EQ(run_launcher_update(app).error(), "no checked installer");
    // The installer runs on its own; this polls up to 500 × 20 ms, ten seconds, for the exit code
    // and the recorded arguments.
    for (int i = 0; i < 500 && (!app.exit_code() || read_file(dir / "setup.args").empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(app.exit_code(), 0);
    // printf wrote the three arguments /P, /UPDATE and /R, one per line.
    EXPECT_EQ(read_file(dir / "setup.args"), "/P\n/UPDATE\n/R\n");
}

TEST_F(LauncherUpdate, Digests) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    const std::string digest = publish(recorder());
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        std::string sha256;
        std::string want;
    };
    // Digests are compared without regard to case; a digest of the wrong file is refused with the
    // message shown.
    const Case cases[] = {
        {"same", digest, ""},
        {"upper case", upper, ""},
        {"another file's", std::string(64, 'b'),
         "The download isn't the file GitHub lists for this launcher. Try again later."},
    };
    for (const auto& c : cases) {
        auto got = download_launcher_update("1.7.0", launcher_download_url(next), c.sha256, nullptr);
        EXPECT_EQ(got.ok() ? "" : got.error(), c.want) << c.name;
        // A new download replaces the earlier one; a failed one keeps nothing.
        EXPECT_EQ(private_folders(tmp.path()), 1u) << c.name;
    }
}

TEST_F(LauncherUpdate, AServerThatStopsSendingEndsTheDownload) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    // The route file makes the local server stall on the setup program's path.
    write_file(root / "routes.json",
               R"({"/Quennel/ORVEXRecomp/releases/download/launcher-v1.7.0/ORVEX-Recomp-Launcher-1.7.0-setup.exe": )"
               R"({"stall": 1000}})");
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    // Half a minute in the launcher itself.
    ScopedEnv stall("ORVEX_TEST_STALL_SECONDS", "2");
    auto got = download_launcher_update("1.7.0", launcher_download_url(next), std::string(64, 'a'), nullptr);
    EXPECT_EQ(got.ok() ? "" : got.error(), download_failed);
    // The stalled download left no private folder.
    EXPECT_EQ(private_folders(tmp.path()), 0u);
}

TEST_F(LauncherUpdate, Refusals) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    const std::string digest = publish(recorder());
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    struct Case {
        const char* name;
        std::string version;
        std::string url;
        std::string sha256;
        std::string want;
    };
    // Bad input is refused as "not a launcher update"; a well-formed request for 1.8.0, which
    // isn't published, fails in the transfer instead.
    const Case cases[] = {
        {"two-part version", "1.7", launcher_download_url(next), digest, "not a launcher update"},
        {"short digest", "1.7.0", launcher_download_url(next), digest.substr(1), "not a launcher update"},
        {"another URL", "1.7.0", server.base() + "/elsewhere/setup.exe", digest, "not a launcher update"},
        {"a file URL without the local feed", "1.7.0", "file://" + setup.string(), digest, "not a launcher update"},
        {"missing on the server", "1.8.0", launcher_download_url(Version{1, 8, 0}), digest, std::string(download_failed)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(download_launcher_update(c.version, c.url, c.sha256, nullptr).error(), c.want) << c.name;
    // A 10-byte cap is smaller than the recorder script, so the transfer fails.
    EXPECT_EQ(download_launcher_update("1.7.0", launcher_download_url(next), digest, nullptr, 10).error(),
              download_failed);
    // No refusal or failure left a private folder.
    EXPECT_EQ(private_folders(tmp.path()), 0u);

    EXPECT_TRUE(launcher_download_allowed(app).ok());
    app.shared_running->running = true;
    // Like the game download, this is refused only while the shared running flag is set.
    EXPECT_EQ(launcher_download_allowed(app).error(), "A build is running. Update the launcher when it has finished.");
}

// The setup body is plain text, so starting it fails; the error names the OS error number, the
// slot is still emptied and the app gets no exit code.
TEST_F(LauncherUpdate, FileUrlWithTheLocalFeedAndASetupThatCannotStart) {
    const std::string digest = publish("no program at all");
    UpdateEnv env(dir);
    write_file(dir / "feed.json", "[]");
    ScopedEnv feed("ORVEX_UPDATE_FEED", (dir / "feed.json").string());
    ASSERT_TRUE(download_launcher_update("1.7.0", "file://" + setup.string(), digest, nullptr).ok());
    const auto started = run_launcher_update(app);
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.error().starts_with("couldn't start the installer: ")) << started.error();
    EXPECT_NE(started.error().find("(os error 8)"), std::string::npos) << started.error();
    EXPECT_EQ(run_launcher_update(app).error(), "no checked installer");
    EXPECT_FALSE(app.exit_code().has_value());
}

TEST_F(LauncherUpdate, TheSetupIsCheckedAgainBeforeItStarts) {
    const std::string digest = publish(recorder());
    UpdateEnv env(dir);
    write_file(dir / "feed.json", "[]");
    ScopedEnv feed("ORVEX_UPDATE_FEED", (dir / "feed.json").string());
    ASSERT_TRUE(download_launcher_update("1.7.0", "file://" + setup.string(), digest, nullptr).ok());
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        write_file(entry.path() / "ORVEX-Recomp-Launcher-1.7.0-setup.exe", "#!/bin/sh\necho changed\n");
    // run_launcher_update hashes the file again and refuses it, so the recorder never ran and
    // setup.args was never written.
    EXPECT_EQ(run_launcher_update(app).error(),
              "The download isn't the file GitHub lists for this launcher. Try again later.");
    EXPECT_TRUE(read_file(dir / "setup.args").empty());
}

// chown to another user must succeed for the test to go on, so it needs the right to change
// ownership.
TEST(PrivateFolder, OnlyAFolderOfThisUserThatNoOneElseMayEnter) {
    TempDir dir;
    fs::create_directory(dir / "mine");
    ::chmod((dir / "mine").c_str(), 0700);
    fs::create_directory(dir / "open");
    ::chmod((dir / "open").c_str(), 0755);
    fs::create_directory(dir / "theirs");
    ::chmod((dir / "theirs").c_str(), 0700);
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(dir / "mine", dir / "link");
    EXPECT_TRUE(open_private_folder((dir / "mine").string()).ok());
    // Refused: a folder open to others (0755), one owned by another user, a symlink even though it
    // points at a private folder, and a missing path.
    for (const char* name : {"open", "theirs", "link", "missing"})
        EXPECT_EQ(open_private_folder((dir / name).string()).error(),
                  (dir / name).string() + " isn't a private folder of this user.")
            << name;
}

// Unsetting ORVEX_TEST_RELEASE_BASE makes the compiled ORVEX_RELEASE_WEB_BASE the only accepted
// base.
TEST(ReleasePage, OnlyTheProjectsReleasePages) {
    ScopedEnv base("ORVEX_TEST_RELEASE_BASE", std::nullopt);
    const std::string prefix = std::string(ORVEX_RELEASE_WEB_BASE) + "/Quennel/ORVEXRecomp/releases/";
    struct Case {
        std::string url;
        bool page;
    };
    // Allowed: the releases root and tag pages, including a query that holds "..". Refused:
    // another host, the prefix without its slash, spaces, quotes, & and |, dot segments whether
    // plain or percent-encoded, backslashes raw or as %5c, and newlines and tabs raw or encoded.
    const Case cases[] = {
        {prefix, true},
        {prefix + "tag/launcher-v1.7.0", true},
        {prefix + "tag/v1.2.0?x=..", true},
        {"https://example.com/Quennel/ORVEXRecomp/releases/", false},
        {prefix.substr(0, prefix.size() - 1), false},
        {prefix + "tag/a b", false},
        {prefix + "tag/a\"b", false},
        {prefix + "tag/a&b", false},
        {prefix + "tag/a|b", false},
        {prefix + "../../other", false},
        {prefix + "tag/..", false},
        {prefix + "./tag", false},
        {prefix + "%2e%2E/other", false},
        {prefix + "%2e/other", false},
        {prefix + "tag\\..\\x", false},
        {prefix + "tag/%5c", false},
        {prefix + "tag/a\nb", false},
        {prefix + "tag/a%0ab", false},
        {prefix + "tag/a\tb", false},
    };
    for (const auto& c : cases) {
        std::string opened;
        // The opener records the URL, so a refused page must never reach it.
        const auto got = open_release_page(c.url, [&](const std::string& url) -> Status {
            opened = url;
            return {};
        });
        EXPECT_EQ(got.ok(), c.page) << c.url;
        EXPECT_EQ(opened, c.page ? c.url : "") << c.url;
        EXPECT_EQ(got.ok() ? "" : got.error(), c.page ? "" : "not a release page") << c.url;
    }
    // An opener's failure is passed back unchanged.
    EXPECT_EQ(open_release_page(prefix, [](const std::string&) -> Status { return fail("no opener"); }).error(),
              "no opener");
}

}  // namespace
}  // namespace orvex
