/*
 * Tests download_game_update end to end against a local release server: each test publishes a zip
 * under the download path, points the update environment at that server, and checks the returned
 * version or the exact error text before looking at the install's builder/game store. The cases
 * cover digest checks, where the manifest sits and what version it names, size caps, a stalled
 * transfer, zips that unpack too large, and requests refused before any file is written. A
 * successful download leaves just the version folder, with notes.md and release.toml, and every
 * failure leaves the store empty or the installed version untouched. The file also tests
 * game_download_allowed while a build runs, and replace_folder when its second rename fails.
 */
#include "update/game_download.h"

#include "common/sha256.h"
#include "update/game_code.h"
#include "support/crafted_zip.h"
#include "support/fake_app.h"
#include "support/python_zip.h"
#include "support/update_env.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <set>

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
using testing::write_zip_with_python;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Minimal release.toml text with only the version key; the protocol case appends a second line to
// it.
std::string manifest(const std::string& version) { return "version = \"" + version + "\"\n"; }

// Lower-case hex, the form the cases expect; the "UPPER" case upper-cases this same value.
std::string digest_of(const fs::path& file) { return hex_lower(sha256(read_file(file))); }

// Names directly inside install/builder/game, such as version folders or leftover .unpack and
// .zip.part entries.
std::set<std::string> store_entries(const fs::path& install) {
    std::set<std::string> names;
    std::error_code error;
    // The error_code overload turns a store that was never created into an empty set instead of an
    // exception, which is what the failure cases compare against.
    for (const auto& entry : fs::directory_iterator(install / "builder/game", error))
        names.insert(entry.path().filename().string());
    return names;
}

// The release service's folder holding game code `version` as a zip of `entries`.
fs::path publish(const fs::path& root, const std::string& version, const Entries& entries) {
    // The tests expect the local server to answer game_download_url(version) with this file, so
    // the layout under root follows that URL's path.
    const fs::path zip = root / ("Quennel/ORVEXRecomp/releases/download/v" + version + "/orvexrecomp-game-" +
                                 version + ".zip");
    fs::create_directories(zip.parent_path());
    write_zip_with_python(zip, entries);
    return zip;
}

TEST(GameDownload, FromTheReleaseServer) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    struct Case {
        const char* name;
        std::string version;
        Entries entries;
        std::string digest;  // "" : the zip's own, "UPPER": the zip's own in upper case
        std::string want;
    };
    // want is the returned version on success, or the exact error text on failure.
    const Case cases[] = {
        {"good", "1.4.0", {{"release.toml", manifest("1.4.0")}, {"tools/a.py", "x"}}, "", "1.4.0"},
        {"upper-case digest", "1.4.0", {{"release.toml", manifest("1.4.0")}}, "UPPER", "1.4.0"},
        {"wrong digest", "1.4.0", {{"release.toml", manifest("1.4.0")}}, std::string(64, '0'),
         "The download isn't the file GitHub lists for this update. Try again later."},
        {"nested manifest", "1.4.0", {{"top/release.toml", manifest("1.4.0")}}, "", "no release.toml"},
        {"version mismatch", "1.2.3", {{"release.toml", manifest("1.2.4")}}, "",
         "the download holds version 1.2.4, not 1.2.3"},
        {"protocol refused", "1.4.0", {{"release.toml", manifest("1.4.0") + "protocol = 3\n"}}, "",
         "game update 1.4.0 needs launcher 0.0.0 or newer"},
    };
    for (const auto& c : cases) {
        TempDir root, dir;
        const fs::path zip = publish(root.path(), c.version, c.entries);
        ReleaseServer server(root.path());
        UpdateEnv env(dir, server.base());
        // An empty digest or "UPPER" uses the real digest of the zip; any other value is sent
        // unchanged as a wrong digest.
        std::string sha = c.digest.empty() || c.digest == "UPPER" ? digest_of(zip) : c.digest;
        if (c.digest == "UPPER")
            for (char& ch : sha) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Fields in order: install folder, version, URL, expected digest, and the text that ends
        // up in notes.md.
        const GameDownload request{(dir / "install").string(), c.version, game_download_url(c.version), sha, "# notes"};
        // A null progress callback means no progress events are sent.
        const auto got = download_game_update(request, nullptr);
        // Folding success and failure into one string lets a single expectation cover both kinds
        // of case.
        EXPECT_EQ(got.ok() ? *got : got.error(), c.want) << c.name;
        if (got) {
            // Only the version folder remains, so no temporary unpack or partial-download entries
            // were left behind.
            EXPECT_EQ(store_entries(dir / "install"), std::set<std::string>{c.version}) << c.name;
            EXPECT_EQ(read_file(dir / ("install/builder/game/" + c.version + "/notes.md")), "# notes") << c.name;
            EXPECT_TRUE(fs::is_regular_file(dir / ("install/builder/game/" + c.version + "/release.toml")));
        } else {
            // After any failure the store holds nothing at all.
            EXPECT_TRUE(store_entries(dir / "install").empty()) << c.name;
        }
    }
}

// A download clears away what an earlier install or download cut short, and
// leaves installed game code alone.
TEST(GameDownload, ClearsLeftOversOfWorkCutShort) {
    // The store starts with an installed 1.3.0 plus leftovers named with .copy, .unpack and .old
    // suffixes and a .zip.part file; "file.unpack" is not a version name and "1.3.0.old" sits
    // beside a real install, yet all of them must go while 1.3.0 stays.
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    TempDir root, dir;
    const fs::path zip = publish(root.path(), "1.4.0", {{"release.toml", manifest("1.4.0")}});
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    const fs::path store = dir / "install/builder/game";
    write_file(store / "1.3.0/release.toml", manifest("1.3.0"));
    for (const char* left : {"1.9.0.copy", "1.9.0.unpack", "file.unpack", "1.3.0.old"})
        write_file(store / left / "release.toml", manifest("1.9.0"));
    write_file(store / "1.9.0.zip.part", "PK");
    const auto got = download_game_update(
        {(dir / "install").string(), "1.4.0", game_download_url("1.4.0"), digest_of(zip), ""}, nullptr);
    ASSERT_TRUE(got.ok()) << got.error();
    // Exactly the earlier install and the new version are left.
    EXPECT_EQ(store_entries(dir / "install"), (std::set<std::string>{"1.3.0", "1.4.0"}));
}

TEST(GameDownload, FailedTransfersKeepNothing) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    TempDir root, dir;
    // The 4096-byte "big" entry makes this zip larger than the 1000-byte cap used below.
    const fs::path zip = publish(root.path(), "1.4.0", {{"release.toml", manifest("1.4.0")}, {"big", std::string(4096, 'x')}});
    // Plain text at a valid download path: the digest will match, so the failure has to come from
    // unpacking.
    write_file(root / "Quennel/ORVEXRecomp/releases/download/v1.5.0/orvexrecomp-game-1.5.0.zip", "not a zip");
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    const std::string install = (dir / "install").string();

    // Missing on the server.
    auto missing = download_game_update({install, "1.6.0", game_download_url("1.6.0"), std::string(64, 'a'), ""}, nullptr);
    EXPECT_EQ(missing.error(), download_failed);
    // Larger than the cap.
    auto capped = download_game_update({install, "1.4.0", game_download_url("1.4.0"), digest_of(zip), ""}, nullptr, 1000);
    EXPECT_EQ(capped.error(), download_failed);
    // Not a zip.
    const fs::path not_zip = root / "Quennel/ORVEXRecomp/releases/download/v1.5.0/orvexrecomp-game-1.5.0.zip";
    auto unzipped = download_game_update({install, "1.5.0", game_download_url("1.5.0"), digest_of(not_zip), ""}, nullptr);
    EXPECT_EQ(unzipped.error(), "couldn't unpack the update");
    // None of the three failures left anything in the store.
    EXPECT_TRUE(store_entries(dir / "install").empty());
}

TEST(GameDownload, AServerThatStopsSendingEndsTheDownload) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    TempDir root, dir;
    // The route file tells the local server to stall on this download path instead of sending the
    // zip.
    write_file(root / "routes.json",
               R"({"/Quennel/ORVEXRecomp/releases/download/v1.4.0/orvexrecomp-game-1.4.0.zip": {"stall": 1000}})");
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    // Half a minute in the launcher itself.
    ScopedEnv stall("ORVEX_TEST_STALL_SECONDS", "2");
    auto got = download_game_update(
        {(dir / "install").string(), "1.4.0", game_download_url("1.4.0"), std::string(64, 'a'), ""}, nullptr);
    EXPECT_EQ(got.ok() ? *got : got.error(), download_failed);
    // The stalled transfer left nothing behind.
    EXPECT_TRUE(store_entries(dir / "install").empty());
}

// Crafted zips declare uncompressed sizes their data doesn't hold; the third field of a
// CraftedEntry is that declared size, and {} leaves the real one.
TEST(GameDownload, ZipsThatUnpackTooLargeLeaveTheInstalledVersion) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    using testing::CraftedEntry;
    struct Case {
        const char* name;
        std::vector<CraftedEntry> entries;
    };
    // 3ull << 30 is 3 GiB and 1ull << 60 needs zip64 fields; both exceed the 2 GiB limit named in
    // the expected error.
    const Case cases[] = {
        {"one entry declares 3 GiB", {{"release.toml", manifest("1.4.0"), {}}, {"big.bin", "x", 3ull << 30}}},
        {"a zip64 size beyond any disk", {{"release.toml", manifest("1.4.0"), {}}, {"big.bin", "x", 1ull << 60}}},
    };
    for (const auto& c : cases) {
        TempDir root, dir;
        const fs::path zip = root / "Quennel/ORVEXRecomp/releases/download/v1.4.0/orvexrecomp-game-1.4.0.zip";
        fs::create_directories(zip.parent_path());
        testing::write_crafted_zip(zip, c.entries);
        // The same version is already installed, so a refused update must leave that folder as it
        // was.
        write_file(dir / "install/builder/game/1.4.0/release.toml", manifest("1.4.0"));
        ReleaseServer server(root.path());
        UpdateEnv env(dir, server.base());
        auto got = download_game_update(
            {(dir / "install").string(), "1.4.0", game_download_url("1.4.0"), digest_of(zip), "new notes"}, nullptr);
        EXPECT_EQ(got.ok() ? *got : got.error(), "The update unpacks to more than 2 GiB, far more than game code needs.")
            << c.name;
        EXPECT_EQ(store_entries(dir / "install"), std::set<std::string>{"1.4.0"}) << c.name;
        // notes.md is not written either, so the refusal comes before the notes are stored.
        EXPECT_FALSE(fs::exists(dir / "install/builder/game/1.4.0/notes.md")) << c.name;
    }
}

// No test-build check: every case is refused before any network use, and the address on port 9 is
// never contacted.
TEST(GameDownload, RefusedBeforeAnyFileIsTouched) {
    TempDir dir;
    UpdateEnv env(dir, "http://127.0.0.1:9");
    const std::string sha(64, 'a');
    struct Case {
        const char* name;
        std::string version;
        std::string url;
        std::string sha256;
    };
    // The version must have three parts and no v prefix, the digest exactly 64 characters, and the
    // URL must name the expected host and tag with no query; a file URL needs the local feed.
    const Case cases[] = {
        {"two-part version", "1.2", game_download_url("1.2"), sha},
        {"v prefix", "v1.2.3", game_download_url("v1.2.3"), sha},
        {"63-character digest", "1.2.3", game_download_url("1.2.3"), sha.substr(1)},
        {"65-character digest", "1.2.3", game_download_url("1.2.3"), sha + "a"},
        {"another host", "1.2.3", "http://127.0.0.2:9/Quennel/ORVEXRecomp/releases/download/v1.2.3/orvexrecomp-game-1.2.3.zip", sha},
        {"another tag", "1.2.3", game_download_url("1.2.4"), sha},
        {"a query", "1.2.3", game_download_url("1.2.3") + "?x=1", sha},
        {"a file URL without the local feed", "1.2.3", "file:///tmp/x.zip", sha},
    };
    for (const auto& c : cases) {
        auto got = download_game_update({(dir / "install").string(), c.version, c.url, c.sha256, ""}, nullptr);
        EXPECT_EQ(got.ok() ? *got : got.error(), "not a game update") << c.name;
        // The install folder is never even created.
        EXPECT_FALSE(fs::exists(dir / "install")) << c.name;
    }
}

// A file URL is accepted here because ORVEX_UPDATE_FEED names an existing feed file; no server is
// needed.
TEST(GameDownload, FileUrlsWithTheLocalFeed) {
    TempDir dir;
    UpdateEnv env(dir);
    // The 3 MiB "big" entry (3 << 20 bytes) gives enough data for several progress events.
    write_zip_with_python(dir / "code.zip", {{"release.toml", manifest("1.4.0")}, {"big", std::string(3 << 20, 'z')}});
    write_file(dir / "feed.json", "[]");
    ScopedEnv feed("ORVEX_UPDATE_FEED", (dir / "feed.json").string());
    FakeApp app;
    auto got = download_game_update(
        {(dir / "install").string(), "1.4.0", "file://" + (dir / "code.zip").string(), digest_of(dir / "code.zip"), ""},
        progress_events(app, "game"));
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(store_entries(dir / "install"), std::set<std::string>{"1.4.0"});
    // Progress went to the page at each further MiB.
    const auto events = app.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "download-progress");
    EXPECT_EQ(nlohmann::json::parse(events.front().payload)["what"], "game");
    // The last event reports at least 3 MiB, the size of the big entry.
    EXPECT_GE(nlohmann::json::parse(events.back().payload)["received"].get<uint64_t>(), 3u << 20);
}

TEST(GameDownload, RefusedWhileABuildRuns) {
    FakeApp app;
    // game_download_allowed reads the shared running flag of the app; it is refused only while
    // that flag is set.
    EXPECT_TRUE(game_download_allowed(app).ok());
    app.shared_running->running = true;
    EXPECT_EQ(game_download_allowed(app).error(), "A build is running. Download the update when it has finished.");
}

TEST(ReplaceFolder, TheInstalledVersionSurvivesAFailedRename) {
    TempDir dir;
    write_file(dir / "1.4.0/release.toml", "old");
    write_file(dir / "1.4.0.unpack/release.toml", "new");
    int calls = 0;
    // The first rename goes through and the second fails with EXDEV, so replace_folder fails
    // partway and must undo the first step.
    const Renamer fails_second = [&](const char* from, const char* to) {
        if (++calls == 2) {
            errno = EXDEV;
            return -1;
        }
        return ::rename(from, to);
    };
    auto failed = replace_folder((dir / "1.4.0.unpack").string(), (dir / "1.4.0").string(), fails_second);
    EXPECT_FALSE(failed.ok());
    // The error text carries the errno value the renamer set.
    EXPECT_NE(failed.error().find("(os error 18)"), std::string::npos) << failed.error();
    // The old content is back in place and no .old folder is left.
    EXPECT_EQ(read_file(dir / "1.4.0/release.toml"), "old");
    EXPECT_FALSE(fs::exists(dir / "1.4.0.old"));

    // With a real rename the same call succeeds, leaving only the new content and no .old or
    // .unpack folder.
    ASSERT_TRUE(replace_folder((dir / "1.4.0.unpack").string(), (dir / "1.4.0").string(), ::rename).ok());
    EXPECT_EQ(read_file(dir / "1.4.0/release.toml"), "new");
    EXPECT_FALSE(fs::exists(dir / "1.4.0.old"));
    EXPECT_FALSE(fs::exists(dir / "1.4.0.unpack"));
}

}  // namespace
}  // namespace orvex
