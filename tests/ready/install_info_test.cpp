/*
 * Tests gather_install_info, which assembles what the launcher shows about one install: version,
 * addon list, mods and their clashes, icon, screenshots, disk use and play record. The fixture
 * builds addon packages whose bodies match the digests in a target text, so that indexes 2 and 100
 * are recognised. It also redirects the launcher state file, keeping saved state and play records
 * inside the temporary folder. Some inputs count only once the install is built, which the tests
 * mark with a file at work/build/orvex. There the game may be a scripted fake that answers version
 * and clash queries.
 */
#include "ready/install_info.h"

#include "common/json_text.h"
#include "ready/screenshots.h"
#include "ready/state_files.h"
#include "support/dump_images.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Puts one content.nca holding the body into a PFS0 container; the body is what the target's
// digests identify.
std::string addon_nsp(std::string_view body) { return testing::pfs0({{"content.nca", testing::nca(body)}}); }

// Sets both access and modification time to the given second and nanosecond, so ordering by file
// time can be tested below one second.
void set_mtime(const fs::path& path, time_t seconds, long nanoseconds = 0) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class InstallInfoTest : public ::testing::Test {
protected:
    TempDir dir;
    const fs::path root = dir / "install";
    const std::string install = root.string();
    // Index 2 matches packages whose body is "two", and index 100 the one whose body is "pack".
    const std::string target =
        testing::target_text({{2, testing::body_digest("two")}, {100, testing::body_digest("pack")}});
    ScopedEnv state_env{"ORVEX_LAUNCHER_STATE", (dir / "state/launcher.json").string()};
    // Clears APPDIR for the lifetime of each test.
    ScopedEnv appdir_env{"APPDIR", std::nullopt};
    testing::FakeApp app;

    InstallInfo gather() { return gather_install_info(app, install, target); }

    std::vector<std::string> files(const InstallInfo& info) {
        std::vector<std::string> out;
        for (const auto& item : info.dlcList) out.push_back(item.file);
        return out;
    }

    // Saves a state that differs from all-empty only in the install text, the chosen paths and the
    // disabled mods, and fails the test if saving fails.
    void save_built_state(const std::string& install_text, PathMap paths, std::vector<std::string> disabled = {}) {
        State state = State::all_empty();
        state.install = install_text;
        state.paths = std::move(paths);
        state.disabledMods = std::move(disabled);
        ASSERT_TRUE(save_state(state));
    }
};

TEST_F(InstallInfoTest, AnEmptyFolderGivesEmptyParts) {
    const auto info = gather();
    // The exact text pins every field's name, order and empty value, with icon and lastPlayed null
    // rather than absent.
    EXPECT_EQ(compact_json(to_json(info)),
              R"({"version":"","dlc":0,"dlcList":[],"mods":[],"disabledMods":[],"modOverlaps":[],"icon":null,)"
              R"("shots":[],"shotCount":0,"reclaimable":0,"used":0,"lastPlayed":null,"playSecs":0})");
}

TEST_F(InstallInfoTest, AddonsOfTheInstallSortedWithReasonsAndKeys) {
    write_file(root / "data/dlc/b-two.nsp", addon_nsp("two"));
    write_file(root / "data/dlc/a-two.nsp", addon_nsp("two"));
    write_file(root / "data/dlc/pack.nsp", addon_nsp("pack"));
    write_file(root / "data/dlc/notes.txt", "");
    write_file(root / "data/dlc/Thumbs.DB", "");
    write_file(root / "data/dlc/DESKTOP.ini", "");
    write_file(root / "data/dlc/.hidden.nsp", "");
    fs::create_directories(root / "data/dlc/sub");
    // Thumbs.DB, DESKTOP.ini and dotfiles are dropped whatever their case. notes.txt and the sub
    // folder stay as unrecognised entries after the three packages, and only the packages count
    // towards dlc.
    auto info = gather();
    EXPECT_EQ(files(info), (std::vector<std::string>{"a-two.nsp", "b-two.nsp", "pack.nsp", "notes.txt", "sub"}));
    EXPECT_EQ(info.dlc, 3u);
    // pack.nsp carries index 100 and needs keys while no unpacked romfs folder for 100 exists;
    // index 2 does not.
    EXPECT_EQ(info.dlcList[2].index, 100u);
    EXPECT_TRUE(info.dlcList[2].needsKeys);
    EXPECT_FALSE(info.dlcList[0].needsKeys);
    EXPECT_EQ(compact_json(to_json(info.dlcList[0])),
              R"({"index":2,"id":"0100A5E00B31D002","file":"a-two.nsp","needsKeys":false,"reason":null})");
    // Unrecognised entries carry a non-empty reason and no id.
    EXPECT_TRUE(info.dlcList[3].reason && !info.dlcList[3].reason->empty());
    EXPECT_EQ(info.dlcList[3].id, std::nullopt);

    // A data/dlc-romfs folder named after the index clears needsKeys.
    fs::create_directories(root / "data/dlc-romfs/100");
    EXPECT_FALSE(gather().dlcList[2].needsKeys);
}

TEST_F(InstallInfoTest, UnrecognisedFilesOfTheChosenFolderAreAddedOnce) {
    write_file(root / "work/build/orvex", "x");  // built, so the saved state counts
    write_file(root / "data/dlc/a-two.nsp", addon_nsp("two"));
    write_file(dir / "chosen/a-two.nsp", "a different file of the same name");
    write_file(dir / "chosen/c-two.nsp", addon_nsp("two"));  // recognised: the build copies it
    write_file(dir / "chosen/broken.nsp", "broken");
    // The trailing slash still matches this install. In the chosen folder a-two.nsp is skipped
    // because the install already lists that name, and c-two.nsp because it is recognised, so only
    // broken.nsp is added.
    save_built_state(install + "/", {{"dlc", (dir / "chosen").string()}});
    EXPECT_EQ(files(gather()), (std::vector<std::string>{"a-two.nsp", "broken.nsp"}));

    // The same folder, also reached through a link, adds nothing.
    fs::create_directory_symlink(root / "data/dlc", dir / "link");
    // The link resolves to data/dlc itself, so nothing is listed twice.
    save_built_state(install, {{"dlc", (dir / "link").string()}});
    EXPECT_EQ(files(gather()), std::vector<std::string>{"a-two.nsp"});

    // A state of another install adds nothing either.
    save_built_state(install + "-other", {{"dlc", (dir / "chosen").string()}});
    EXPECT_EQ(files(gather()), std::vector<std::string>{"a-two.nsp"});
}

TEST_F(InstallInfoTest, NewestScreenshotsFirstAtMost48) {
    for (int i = 0; i < 60; ++i) {
        // Times run from 1000 to 1059 s, and shot7 has an uppercase extension to check case.
        const fs::path shot = root / "screenshots" / ("shot" + std::to_string(i) + (i == 7 ? ".PNG" : ".bmp"));
        write_file(shot, "p");
        set_mtime(shot, 1000 + i);
    }
    write_file(root / "screenshots/photo.jpg", "j");
    write_file(root / "screenshots/late-ns.png", "p");
    // Set half a microsecond after shot59, so only nanosecond precision puts it first.
    set_mtime(root / "screenshots/late-ns.png", 1059, 500);
    auto info = gather();
    // The 60 shots plus late-ns.png make 61; photo.jpg is not a screenshot.
    EXPECT_EQ(info.shotCount, 61u);
    ASSERT_EQ(info.shots.size(), 48u);
    EXPECT_EQ(info.shots[0], install + "/screenshots/late-ns.png");
    EXPECT_EQ(info.shots[1], install + "/screenshots/shot59.bmp");
    // Newest first, so after late-ns position k holds shot(60-k): position 47 gives shot13, and
    // the cap of 48 drops the rest.
    EXPECT_EQ(info.shots[47], install + "/screenshots/shot13.bmp");
    EXPECT_TRUE(is_screenshot_name("a.PnG") && !is_screenshot_name(".png") && !is_screenshot_name("a.jpeg"));
}

TEST_F(InstallInfoTest, SpacePlayRecordIconAndDisabledMods) {
    write_file(root / "work/build/orvex", "x");
    write_file(root / "work/recomp/a.c", "1234");
    write_file(root / "builder/toolchain/cc", "12");
    write_file(root / "work/icon/icon.jpg", "j");
    save_played(Played{install, 1700000000, 3600});
    save_built_state(install, {}, {"Off Mod"});
    auto info = gather();
    // work/recomp and builder/toolchain are reclaimable: 4 + 2 bytes.
    EXPECT_EQ(info.reclaimable, 6u);
    // Used adds the 1-byte game and the 1-byte icon to those.
    EXPECT_EQ(info.used, 4u + 2u + 1u + 1u);
    EXPECT_EQ(info.lastPlayed, 1700000000u);
    EXPECT_EQ(info.playSecs, 3600u);
    EXPECT_EQ(info.icon, install + "/work/icon/icon.jpg");
    EXPECT_EQ(info.disabledMods, std::vector<std::string>{"Off Mod"});

    // Once a record for another install is saved, this install shows no last time and zero
    // seconds.
    save_played(Played{install + "-other", 1, 2});
    info = gather();
    EXPECT_EQ(info.lastPlayed, std::nullopt);
    EXPECT_EQ(info.playSecs, 0u);
}

TEST_F(InstallInfoTest, ClashesFromTheGameOrFromTheFiles) {
    write_file(root / "mods/A/romfs/data/x.bin", "");
    write_file(root / "mods/B/romfs/data/x.bin", "");
    const fs::path game = root / "work/build/orvex";
    testing::place_standin_game(game, "version Orvexia 4 Recomp 1.0.0\n");
    // Version 1.0.0 is too old for the game's clash query, so the launcher's own file scan reports
    // A and B over data/x.bin.
    auto info = gather();
    EXPECT_EQ(info.version, "Orvexia 4 Recomp 1.0.0");
    EXPECT_EQ(info.mods, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(info.modOverlaps, (std::vector<ModOverlap>{{{"A", "B"}, {}}}));

    // From 1.2.0 on the game is asked, and its answer replaces the file scan even though the files
    // still clash.
    testing::place_standin_game(game, "version Orvexia 4 Recomp 1.2.0\n");
    EXPECT_TRUE(gather().modOverlaps.empty());  // the game answered: nothing clashes

    // The clashes now come only from the line the game prints.
    testing::place_standin_game(game, "version Orvexia 4 Recomp 1.2.0\nprint clash\\tdata/y\\tB\\tC\\n\n");
    EXPECT_EQ(gather().modOverlaps, (std::vector<ModOverlap>{{{"B", "C"}, {}}}));

    // Silent for longer than the version query waits: no version, the files' scan.
    testing::place_standin_game(game, "version Orvexia 4 Recomp 1.2.0\nversion-sleep 8000\n");
    info = gather();
    EXPECT_EQ(info.version, "");
    EXPECT_EQ(info.modOverlaps, (std::vector<ModOverlap>{{{"A", "B"}, {}}}));
}

TEST_F(InstallInfoTest, AModFolderLinkedToItselfStillAnswers) {
    write_file(root / "mods/Loop/data/x.bin", "");
    write_file(root / "mods/Other/data/x.bin", "");
    // Two self-links would make a walk that followed folder links grow at every level; the clash
    // on data/x.bin is still found.
    fs::create_directory_symlink(root / "mods/Loop/data", root / "mods/Loop/data/again1");
    fs::create_directory_symlink(root / "mods/Loop/data", root / "mods/Loop/data/again2");
    const auto info = gather();
    EXPECT_EQ(info.modOverlaps, (std::vector<ModOverlap>{{{"Loop", "Other"}, {}}}));
}

}  // namespace
}  // namespace orvex
