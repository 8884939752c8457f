/*
 * Tests how game code gets into the versioned store under an install folder and how the launcher
 * later picks and prunes it. install_game_code takes a folder or a zip, finds release.toml at its
 * root or one folder down, checks the version and min_launcher, and copies the folder holding the
 * manifest into store/<version>, leaving no working folder behind. Zips are held to the sizes
 * their directory declares, capped in total, before anything lands in the store. newest_game_code
 * weighs the resource code against every store folder, and prune_game_code empties the store apart
 * from the folder in use unless take_game_code_store holds it.
 */
#include "update/game_code.h"

#include "update/game_zip.h"

#include "support/crafted_zip.h"
#include "support/fake_app.h"
#include "support/python_zip.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::TempDir;
using testing::write_file;
using testing::read_file;
using testing::write_zip_with_python;

// Minimal manifest with only the version key; refusal cases append other keys to it.
std::string manifest(const std::string& version) { return "version = \"" + version + "\"\n"; }

// The store path doesn't exist yet; install makes its parents and returns the version it installed
// under.
TEST(InstallGameCode, FolderWithManifestAtItsRoot) {
    TempDir dir;
    write_file(dir / "src/release.toml", manifest("1.4.0"));
    write_file(dir / "src/tools/orvex/__init__.py", "");
    fs::create_symlink(dir / "src/release.toml", dir / "src/link.toml");
    const std::string store = dir / "install/builder/game";

    const auto got = install_game_code(dir / "src", store);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, "1.4.0");
    EXPECT_EQ(read_file(store + "/1.4.0/release.toml"), manifest("1.4.0"));
    EXPECT_TRUE(fs::is_regular_file(store + "/1.4.0/tools/orvex/__init__.py"));
    // symlink_status looks at the link itself, so this also fails if a dangling link had been
    // copied.
    EXPECT_FALSE(fs::exists(fs::symlink_status(store + "/1.4.0/link.toml")));  // links are not copied
    // file.unpack and <version>.copy are working names; neither survives a successful install.
    EXPECT_FALSE(fs::exists(store + "/file.unpack"));
    EXPECT_FALSE(fs::exists(store + "/1.4.0.copy"));
}

TEST(InstallGameCode, OneFolderDownAndReplacingAnEarlierCopy) {
    TempDir dir;
    const std::string store = dir / "store";
    // An earlier 1.4.0 and a leftover 1.4.0.copy show the install replaces the first wholesale and
    // clears the second.
    write_file(dir / "store/1.4.0/stale.txt", "old");
    write_file(dir / "store/1.4.0.copy/half.txt", "left by a failed copy");
    write_file(dir / "chosen/readme.txt", "");
    write_file(dir / "chosen/code/release.toml", manifest("1.4.0"));
    write_file(dir / "chosen/code/run.py", "print()\n");
    fs::permissions(dir / "chosen/code/run.py", fs::perms::owner_exec, fs::perm_options::add);

    const auto got = install_game_code(dir / "chosen", store);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_FALSE(fs::exists(store + "/1.4.0/stale.txt"));
    EXPECT_FALSE(fs::exists(store + "/1.4.0.copy"));
    // The owner-execute bit set on run.py must survive the copy.
    EXPECT_TRUE((fs::status(store + "/1.4.0/run.py").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

// The game code's folder may hold the install folder itself (a player who keeps
// the install inside the unpacked game code): nothing is copied into itself.
TEST(InstallGameCode, AFolderHoldingTheStoreIsRefused) {
    TempDir dir;
    write_file(dir / "code/release.toml", manifest("1.4.0"));
    write_file(dir / "code/tools/run.py", "");
    fs::create_directories(dir / "code/install/builder/game");
    fs::create_symlink(dir / "code", dir / "link");
    const std::string refusal =
        "That game code's folder holds the install folder. Choose a folder outside the install folder.";
    struct Case { fs::path chosen; std::string store; };
    // Each case reaches the same folders through a link, a "." or ".." step, or by naming one
    // folder for both, so the check has to compare resolved paths.
    const Case cases[] = {
        {dir / "code", dir / "code/install/builder/game"},
        {dir / "link", dir / "code/install/builder/game"},
        {dir / "code", dir / "link/install/./builder/game"},
        {dir / "code/install/..", dir / "code/install/builder/game"},
        {dir / "code", dir / "code"},
    };
    for (const auto& c : cases) {
        // The refusal comes before any write: the store stays empty and no 1.4.0.copy appears.
        EXPECT_EQ(install_game_code(c.chosen, c.store).error(), refusal) << c.chosen << " into " << c.store;
        EXPECT_TRUE(fs::is_empty(dir / "code/install/builder/game")) << c.chosen << " into " << c.store;
        EXPECT_FALSE(fs::exists(dir / "code/1.4.0.copy"));
    }
    // The chosen folder may lie beside the install folder, or inside the store.
    fs::create_directories(dir / "install/builder/game");
    // Beside the install folder is fine, and reinstalling store/1.4.0 onto itself keeps its files,
    // as tools/run.py shows.
    EXPECT_EQ(*install_game_code(dir / "code", dir / "install/builder/game"), "1.4.0");
    EXPECT_EQ(*install_game_code(dir / "install/builder/game/1.4.0", dir / "install/builder/game"), "1.4.0");
    EXPECT_TRUE(fs::is_regular_file(dir / "install/builder/game/1.4.0/tools/run.py"));
}

// Each case is refused before the store is made. Only the root and one folder down are searched
// for the manifest; versions need exactly three dot-separated digit parts with nothing around
// them; and min_launcher 1.7.0 is refused, the error saying this launcher is older.
TEST(InstallGameCode, Refusals) {
    struct Case { std::string name; std::string toml_path; std::string toml; std::string want; };
    const Case cases[] = {
        {"two levels down", "a/b/release.toml", manifest("1.4.0"), "No game code there: no release.toml in it or one folder down."},
        {"no manifest", "a/notes.md", "", "No game code there: no release.toml in it or one folder down."},
        {"needs a newer launcher", "release.toml", "version = \"1.9.0\"\nmin_launcher = \"1.7.0\"\n",
         "game update 1.9.0 needs launcher 1.7.0 or newer"},
        {"two parts", "release.toml", manifest("1.4"), "the game code's version \"1.4\" isn't a version number"},
        {"four parts", "release.toml", manifest("1.2.3.4"), "the game code's version \"1.2.3.4\" isn't a version number"},
        {"empty part", "release.toml", manifest("1..3"), "the game code's version \"1..3\" isn't a version number"},
        {"prefix", "release.toml", manifest("v1.2.3"), "the game code's version \"v1.2.3\" isn't a version number"},
        {"blanks", "release.toml", manifest(" 1.2.3 "), "the game code's version \" 1.2.3 \" isn't a version number"},
        {"no version", "release.toml", "protocol = 2\n", "release.toml: no version"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / ("src/" + c.toml_path), c.toml);
        const auto got = install_game_code(dir / "src", dir / "store");
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.want) << c.name;
        // The store folder not existing shows every check ran before any folder was made.
        EXPECT_FALSE(fs::exists(dir / "store")) << c.name;  // nothing made, nothing copied
    }
}

// Leading zeros are allowed, and the folder keeps the text as written, "01.2.3", not "1.2.3".
TEST(InstallGameCode, LeadingZerosPass) {
    TempDir dir;
    write_file(dir / "src/release.toml", manifest("01.2.3"));
    const auto got = install_game_code(dir / "src", dir / "store");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(fs::is_directory(dir / "store/01.2.3"));
}

// A non-zip file, a missing path and a missing .zip all get the same prompt, so a .zip name alone
// isn't enough to be unpacked.
TEST(InstallGameCode, NeitherZipNorFolder) {
    TempDir dir;
    write_file(dir / "game.tar", "x");
    for (const std::string source : {dir / "game.tar", dir / "missing", dir / "missing.zip"})
        EXPECT_EQ(install_game_code(source, dir / "store").error(), "Choose a game zip file or the folder it unpacks to.")
            << source;
}

TEST(InstallGameCode, FromZips) {
    struct Case { std::string name; std::vector<std::pair<std::string, std::string>> entries; std::string want; bool ok; };
    // "GAME.ZIP" shows the extension matches whatever its case; one-down.zip shows the
    // one-folder-down search also works inside a zip.
    const Case cases[] = {
        {"GAME.ZIP", {{"release.toml", manifest("1.4.0")}, {"tools/orvex/__init__.py", ""}}, "1.4.0", true},
        {"one-down.zip", {{"code-1.4.1/release.toml", manifest("1.4.1")}}, "1.4.1", true},
        {"two-down.zip", {{"a/b/release.toml", manifest("1.4.0")}}, "No game code there: no release.toml in it or one folder down.", false},
        {"newer.zip", {{"release.toml", "version = \"2.0.0\"\nmin_launcher = \"1.9.0\"\n"}}, "game update 2.0.0 needs launcher 1.9.0 or newer", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_zip_with_python(dir / c.name, c.entries);
        const auto got = install_game_code(dir / c.name, dir / "store");
        // Checking ok first prints the version or error that broke the case before the value
        // comparison.
        ASSERT_EQ(got.ok(), c.ok) << c.name << ": " << (got.ok() ? *got : got.error());
        EXPECT_EQ(got.ok() ? *got : got.error(), c.want) << c.name;
        // file.unpack is gone after success and failure alike.
        EXPECT_FALSE(fs::exists(dir / "store/file.unpack")) << c.name;
        if (c.ok) {
            EXPECT_TRUE(fs::is_regular_file(dir / ("store/" + c.want + "/release.toml"))) << c.name;
        }
    }
}

TEST(InstallGameCode, CorruptZip) {
    TempDir dir;
    // The bytes begin with "PK" like a real zip but the rest isn't one; the message is generic and
    // the unpack folder is removed.
    write_file(dir / "broken.zip", "PK not really a zip");
    EXPECT_EQ(install_game_code(dir / "broken.zip", dir / "store").error(), "couldn't unpack that zip");
    EXPECT_FALSE(fs::exists(dir / "store/file.unpack"));
}

// Each zip declares far more than it holds, so the cap must be judged from declared sizes; a
// refused zip leaves the installed 1.4.0 untouched.
TEST(InstallGameCode, HostileZipsLeaveTheInstalledVersion) {
    using testing::CraftedEntry;
    const std::string over_cap = "That zip unpacks to more than 2 GiB, far more than game code needs.";
    struct Case {
        const char* name;
        std::vector<CraftedEntry> entries;
        std::string want;
    };
    // The third value is the size the zip's directory declares for the entry. In the last case 1
    // GiB + 1 GiB + 1 byte is 2147483649 bytes, one past 2 GiB, while no single entry is over it,
    // so the limit is on the total.
    const Case cases[] = {
        {"one entry declares 3 GiB", {{"release.toml", manifest("1.4.0"), {}}, {"big.bin", "x", 3ull << 30}}, over_cap},
        {"a zip64 size beyond any disk", {{"release.toml", manifest("1.4.0"), {}}, {"big.bin", "x", 1ull << 60}},
         over_cap},
        {"many entries that add up past the cap",
         {{"release.toml", manifest("1.4.0"), {}}, {"a", "x", 1ull << 30}, {"b", "x", 1ull << 30}, {"c", "x", 1}},
         over_cap},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "store/1.4.0/release.toml", manifest("1.4.0"));
        write_file(dir / "store/1.4.0/installed", "before");
        testing::write_crafted_zip(dir / "game.zip", c.entries);
        const auto got = install_game_code(dir / "game.zip", dir / "store");
        EXPECT_EQ(got.ok() ? *got : got.error(), c.want) << c.name;
        EXPECT_EQ(read_file(dir / "store/1.4.0/installed"), "before") << c.name;
        std::vector<std::string> left;
        // Listing the store shows no working folder is left beside 1.4.0.
        for (const auto& entry : fs::directory_iterator(dir / "store")) left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"1.4.0"}) << c.name;
    }
}

TEST(InstallGameCode, NothingIsUnpackedBeyondTheSizesTheZipDeclares) {
    TempDir dir;
    // The directory says 5 bytes; 100 kB follow. The checksum is that of the 5.
    testing::write_crafted_zip(dir / "game.zip", {{"release.toml", manifest("1.4.0"), {}},
                                                  {"tools/a.py", "print" + std::string(100000, 'x'), 5}});
    // The declared 5 bytes are written and the rest dropped rather than refused; "print" is
    // exactly those 5 bytes.
    const auto got = install_game_code(dir / "game.zip", dir / "store");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(read_file(dir / "store/1.4.0/tools/a.py"), "print");
}

TEST(UnpackGameZip, MoreThanTheDriveHasFree) {
    TempDir dir;
    testing::write_crafted_zip(dir / "game.zip", {{"release.toml", manifest("1.4.0"), {}}, {"big", "x", 1ull << 60}});
    fs::create_directories(dir / "out");
    // The labels are the message's subject and the generic failure text, the same text CorruptZip
    // expects. With 2^60 bytes declared and the last argument at the largest uint64_t, the refusal
    // names free space and out stays empty.
    const auto got = unpack_game_zip(dir / "game.zip", dir / "out", {"That zip", "couldn't unpack that zip"},
                                     std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(got.error(), "That zip needs more space than the install folder's drive has free.");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(InstallGameFile, Guards) {
    FakeApp app;
    TempDir dir;
    write_file(dir / "src/release.toml", manifest("1.4.0"));
    // A running build is checked first: while it is set, even empty install folder text gets the
    // build message.
    app.shared_running->running = true;
    EXPECT_EQ(install_game_file_allowed(app, "").error(),
              "A build is running. Install the game file when it has finished.");
    app.shared_running->running = false;
    // Blanks and a tab count as no install folder, while " x" with a leading blank passes.
    EXPECT_EQ(install_game_file_allowed(app, " \t").error(), "No install folder.");
    EXPECT_TRUE(install_game_file_allowed(app, " x").ok());
    // install_game_file puts the code at <install>/builder/game/<version>, making the folders it
    // needs.
    const auto got = install_game_file(dir / "install", dir / "src");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(fs::is_directory(dir / "install/builder/game/1.4.0"));
}

TEST(InstallGameFile, StoreCannotBeMade) {
    TempDir dir;
    // install is a file, so the store can't be made under it; the error keeps the OS error number
    // in parentheses.
    write_file(dir / "install", "a file where the folder should be");
    write_file(dir / "src/release.toml", manifest("1.4.0"));
    const auto got = install_game_file(dir / "install", dir / "src");
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find("(os error 20)"), std::string::npos) << got.error();
}

// Of the store folders only 1.4.0 and 1.5.0 qualify: 9.9.9 has no version, 9.9.8's isn't a version
// number, 9.9.7's protocol = 3 is refused, and the .zip.part is a file. 1.5.0 then beats the
// resource's 1.3.0.
TEST(NewestGameCode, ChoosesStrictlyNewer) {
    TempDir dir;
    write_file(dir / "res/release.toml", manifest("1.3.0"));
    write_file(dir / "install/builder/game/1.4.0/release.toml", manifest("1.4.0"));
    write_file(dir / "install/builder/game/1.5.0/release.toml", manifest("1.5.0"));
    write_file(dir / "install/builder/game/9.9.9/release.toml", "protocol = 2\n");            // no version
    write_file(dir / "install/builder/game/9.9.8/release.toml", manifest("nine"));            // unreadable version
    write_file(dir / "install/builder/game/9.9.7/release.toml", manifest("9.9.7") + "protocol = 3\n");  // refused
    write_file(dir / "install/builder/game/1.9.0.zip.part", "partial download");

    auto got = newest_game_code(dir / "res", dir / "install");
    EXPECT_EQ(got.path, dir / "install/builder/game/1.5.0");
    EXPECT_EQ(got.version, "1.5.0");

    // Store code has to be strictly newer: with 1.5.0 on both sides the resource folder is kept.
    write_file(dir / "res/release.toml", manifest("1.5.0"));  // a tie keeps the resource code
    got = newest_game_code(dir / "res", dir / "install");
    EXPECT_EQ(got.path, dir / "res");
    EXPECT_EQ(got.version, "1.5.0");
}

// What an install or download cut short leaves in the store never stands in for
// game code, however acceptable its manifest.
TEST(NewestGameCode, WorkingEntriesNeverTakePart) {
    TempDir dir;
    write_file(dir / "res/release.toml", manifest("1.3.0"));
    write_file(dir / "install/builder/game/1.4.0/release.toml", manifest("1.4.0"));
    // None of these counts although each manifest says 1.9.0, newer than 1.4.0: .copy, .unpack,
    // file.unpack and .old are working names, and "mine" isn't a version.
    for (const char* left : {"1.9.0.copy", "1.9.0.unpack", "file.unpack", "1.4.0.old", "mine"}) {
        write_file(dir / "install/builder/game" / left / "release.toml", manifest("1.9.0"));
        const auto got = newest_game_code(dir / "res", dir / "install");
        EXPECT_EQ(got.path, dir / "install/builder/game/1.4.0") << left;
        EXPECT_EQ(got.version, "1.4.0") << left;
        // Removed each round so only one leftover is in play at a time.
        fs::remove_all(dir / "install/builder/game" / left);
    }
}

// Without release.toml the resource version comes from VERSION, its newline dropped; a missing
// install folder just means no store candidates.
TEST(NewestGameCode, ResourceVersionFile) {
    TempDir dir;
    write_file(dir / "res/VERSION", "1.3.0\n");
    auto got = newest_game_code(dir / "res", dir / "no-install");
    EXPECT_EQ(got.path, dir / "res");
    EXPECT_EQ(got.version, "1.3.0");

    // A refused manifest falls back to VERSION; an unreadable version loses to any store version.
    write_file(dir / "res/release.toml", manifest("2.0.0") + "protocol = 3\n");
    EXPECT_EQ(newest_game_code(dir / "res", dir / "no-install").version, "1.3.0");
    write_file(dir / "res/VERSION", "dev\n");
    // With VERSION reading "dev", any valid store version, even 0.0.1, wins.
    write_file(dir / "install/builder/game/0.0.1/release.toml", manifest("0.0.1"));
    got = newest_game_code(dir / "res", dir / "install");
    EXPECT_EQ(got.version, "0.0.1");
}

// Everything but the folder in use goes: other versions, partial downloads, working folders and
// links.
TEST(PruneGameCode, KeepsOnlyTheUsedFolder) {
    TempDir dir;
    write_file(dir / "i/builder/game/1.4.0/release.toml", manifest("1.4.0"));
    write_file(dir / "i/builder/game/1.5.0/release.toml", manifest("1.5.0"));
    write_file(dir / "i/builder/game/1.6.0.zip.part", "x");
    write_file(dir / "i/builder/game/file.unpack/x", "x");
    write_file(dir / "outside/keep.txt", "x");
    fs::create_directory_symlink(dir / "outside", dir / "i/builder/game/link");

    // The folder in use is named with a doubled slash, a "." step and a trailing slash, so the
    // comparison must normalise it to keep 1.5.0.
    prune_game_code(dir / "i", dir.text() + "//i/builder/game/./1.5.0/");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "i/builder/game")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"1.5.0"});
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));  // a link is removed, not followed

    // Code used from outside the store leaves nothing in it to keep.
    prune_game_code(dir / "i", dir / "resource/src");  // resource code used: the store empties
    EXPECT_TRUE(fs::is_empty(dir / "i/builder/game"));
}

// A build that ends while an install or download works in the store leaves the
// store to it; the next build prunes.
TEST(PruneGameCode, LeavesAStoreAnInstallIsWorkingIn) {
    TempDir dir;
    const fs::path store = dir / "i/builder/game";
    write_file(store / "1.4.0/release.toml", manifest("1.4.0"));
    {
        // taken holds the store until the end of this block; while it does, prune removes nothing,
        // not even the old version.
        const auto taken = take_game_code_store(dir / "i");
        ASSERT_TRUE(taken.ok()) << taken.error();
        write_file(store / "file.unpack/release.toml", manifest("1.5.0"));
        prune_game_code(dir / "i", dir / "resource/src");
        EXPECT_TRUE(fs::exists(store / "1.4.0/release.toml"));
        EXPECT_TRUE(fs::exists(store / "file.unpack/release.toml"));
    }
    // With taken gone, the same call empties the store.
    prune_game_code(dir / "i", dir / "resource/src");
    EXPECT_TRUE(fs::is_empty(store));
}

// A store reached through a link below the install folder is another folder's:
// nothing in it is pruned.
TEST(PruneGameCode, GoesThroughNoLinkBelowTheInstallFolder) {
    // Either builder or the store itself is a link out of the install folder; in both, every
    // outside entry survives, even the one named as in use.
    for (const char* link : {"builder", "builder/game"}) {
        TempDir dir;
        write_file(dir / "outside/builder/game/1.4.0/release.toml", manifest("1.4.0"));
        write_file(dir / "outside/builder/game/1.5.0/release.toml", manifest("1.5.0"));
        write_file(dir / "outside/builder/game/1.6.0.zip.part", "x");
        // Makes the link's parent: i for "builder", i/builder for "builder/game".
        fs::create_directories((dir / "i" / link).parent_path());
        fs::create_directory_symlink(dir / "outside" / link, dir / "i" / link);
        prune_game_code(dir / "i", dir / "i/builder/game/1.5.0");
        for (const char* entry : {"1.4.0/release.toml", "1.5.0/release.toml", "1.6.0.zip.part"})
            EXPECT_TRUE(fs::exists(dir / "outside/builder/game" / entry)) << link << ": " << entry;
    }
}

}  // namespace
}  // namespace orvex
