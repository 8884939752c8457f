/*
 * Tests adopting an existing install folder. adopt_install_folder accepts a path at or below the
 * install and finds the game in it. It builds a State from the folder's contents, config.toml and
 * game.ini, merged with a saved state where one exists. It then writes the state file, plus any
 * missing game.ini and standard folders. locate_install trims a typed path, or asks the app to
 * choose a folder when none is given. The state file and data home are pointed into a fresh
 * temporary folder for each test.
 */
#include "ready/adopt_install.h"

#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

class AdoptInstall : public ::testing::Test {
protected:
    TempDir dir;
    const fs::path root = dir / "install";
    const std::string install = root.string();
    ScopedEnv state_env{"ORVEX_LAUNCHER_STATE", (dir / "state/launcher.json").string()};
    ScopedEnv data_env{"XDG_DATA_HOME", (dir / "data").string()};
    ScopedEnv appdir_env{"APPDIR", std::nullopt};

    // A built game that cannot be started: its version test passes quietly.
    void built() { write_file(root / "work/build/orvex", "not a program"); }
    // value() throws when there is no readable state file, so callers rely on an adoption having
    // just saved one.
    State saved() { return read_state_file().value(); }
};

// Given work/build, the install root above it is adopted. exefs and romfs folders under data give
// mode "folders" and both paths. The DLL file in the build folder turns dlss on. The icon is found
// under work/icon. The returned state equals what was saved.
TEST_F(AdoptInstall, FreshAdoptionFromNothingSaved) {
    built();
    fs::create_directories(root / "data/exefs");
    fs::create_directories(root / "data/romfs");
    write_file(root / "work/icon/icon.png", "png");
    write_file(root / "work/build/nvngx_dlss.dll", "");
    auto state = adopt_install_folder(install + "/work/build");
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->install, install);
    EXPECT_EQ(state->mode, "folders");
    EXPECT_EQ(state->paths, (PathMap{{"exefs", install + "/data/exefs"}, {"romfs", install + "/data/romfs"}}));
    EXPECT_EQ(state->saves, "install");
    EXPECT_TRUE(state->fsr);
    EXPECT_TRUE(state->dlss);
    EXPECT_TRUE(state->originalsOffered);
    EXPECT_EQ(state->onPlay, "");
    EXPECT_FALSE(state->mods || state->controlsHint || state->cheats || state->freeUp);
    EXPECT_EQ(state->icon, install + "/work/icon/icon.png");
    EXPECT_EQ(*state, saved());
    // Adoption creates the standard folders, including data/dlc, when they are missing.
    for (const char* folder : {"mods/contents", "screenshots", "logs", "data/dlc"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    // With no game.ini present, the "install" template is written. Its paths are relative to
    // work/build.
    EXPECT_EQ(read_file(root / "work/build/game.ini"), game_ini_template("install"));
    EXPECT_EQ(game_ini_template("install"),
              "# Written by the ORVEX Recomp launcher: how orvex.exe runs on its own (decision 0050).\n"
              "ORVEX_EXEFS=../exefs\nORVEX_ROMFS=../../data/romfs\nORVEX_SAVE=../../save\n"
              "ORVEX_SETTINGS_FILE=../../settings.ini\nORVEX_MOUSE=1\nORVEX_AUDIO=1\nORVEX_RUMBLE=1\nORVEX_RECORD=0\n");
    // The "appdata" template points saves under the data home's ORVEXRecomp/save folder.
    EXPECT_NE(game_ini_template("appdata").find("ORVEX_SAVE=" + (dir / "data/ORVEXRecomp/save").string() + "\n"),
              std::string::npos);
}

// config.toml gives "files" mode and the nsp and dlc paths. A keys_dir under [tools] wins over one
// under [input]. A non-string romfs_dir is ignored. The configured dlc path replaces the data/dlc
// folder.
TEST_F(AdoptInstall, ConfigPathsModeAndKeys) {
    built();
    fs::create_directories(root / "data/exefs");
    fs::create_directories(root / "data/dlc");
    write_file(root / "config.toml",
               "[input]\nbase_nsp = \"/d/base.nsp\"\nupdate_nsp = \"/d/up.nsp\"\ndlc_dir = \"/d/dlc\"\n"
               "keys_dir = \"/input/keys\"\nromfs_dir = 7\n[tools]\nkeys_dir = \"/tools/keys\"\n");
    auto state = adopt_install_folder(install);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->mode, "files");
    EXPECT_EQ(state->paths, (PathMap{{"base", "/d/base.nsp"},
                                     {"dlc", "/d/dlc"},
                                     {"exefs", install + "/data/exefs"},
                                     {"keys", "/tools/keys"},
                                     {"update", "/d/up.nsp"}}));

    // The second adoption finds the state saved by the first. Mode stays "files", keys now comes
    // from [input], and base is kept.
    write_file(root / "config.toml", "[input]\nkeys_dir = \"/input/keys\"\n");
    state = adopt_install_folder(install);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->mode, "files");  // kept from the saved state
    EXPECT_EQ(state->paths.at("keys"), "/input/keys");
    EXPECT_EQ(state->paths.at("base"), "/d/base.nsp");  // entries the file no longer sets stay

    // Unparsable TOML does not fail the adoption.
    write_file(root / "config.toml", "not [ toml");
    EXPECT_TRUE(adopt_install_folder(install));
}

// A saved state for the same install keeps the player's choices: paths, saves, freeUp, desktop,
// disabled mods and onPlay. fsr, dlss and icon are detected again. No DLL file turns dlss off, and
// no icon file clears the icon.
TEST_F(AdoptInstall, AgainKeepsThePlayersChoicesButDetectsAnew) {
    built();
    fs::create_directories(root / "data/exefs");
    State before = State::all_empty();
    before.install = install;
    before.mode = "folders";
    before.paths = {{"exefs", ""}, {"keys", "/k"}};
    before.saves = "appdata";
    before.freeUp = before.desktop = true;
    before.disabledMods = {"Slow Mod"};
    before.onPlay = "close";
    before.icon = "/old/icon.png";
    before.dlss = true;
    ASSERT_TRUE(save_state(before));
    write_file(root / "work/build/game.ini", "ORVEX_SAVE=/elsewhere\n");

    auto state = adopt_install_folder(install);
    ASSERT_TRUE(state);
    // An existing game.ini is left exactly as it was.
    EXPECT_EQ(state->paths, before.paths);  // an empty exefs is still present
    EXPECT_EQ(state->saves, "appdata");
    EXPECT_TRUE(state->freeUp && state->desktop && state->fsr);
    EXPECT_FALSE(state->dlss);
    EXPECT_EQ(state->disabledMods, before.disabledMods);
    EXPECT_EQ(state->onPlay, "close");
    EXPECT_EQ(state->icon, std::nullopt);
    EXPECT_EQ(read_file(root / "work/build/game.ini"), "ORVEX_SAVE=/elsewhere\n");  // never rewritten

    // Another folder starts over, apart from the settings that are not the folder's.
    const fs::path other = dir / "other";
    // The other folder's game sits at game/orvex instead of work/build/orvex.
    write_file(other / "game/orvex", "x");
    state = adopt_install_folder(other.string());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->install, other.string());
    EXPECT_TRUE(state->disabledMods.empty());
    EXPECT_FALSE(state->freeUp || state->desktop);
    EXPECT_TRUE(state->originalsOffered);
    EXPECT_EQ(state->onPlay, "close");
    EXPECT_EQ(state->saves, "appdata");
}

// Saves stay "install" when game.ini names no save path, the relative ../../save, or the install's
// own save folder spelled out. Any other path counts as "appdata", including a sibling whose path
// only begins with the install path.
TEST_F(AdoptInstall, SavesPlaceFromTheGamesOwnIni) {
    built();
    struct Case {
        const char* save_line;
        const char* saves;
    } cases[] = {
        {"", "install"},
        {"ORVEX_SAVE=../../save\n", "install"},
        {"ORVEX_SAVE=C:/Users/p/AppData/save\n", "appdata"},
        {"ORVEX_SAVE=%APPDATA%/save\n", "appdata"},
        {"ORVEX_SAVE=/far/away\n", "appdata"},
        {"ORVEX_SAVE=@INSTALL@/save\n", "install"},
        {"ORVEX_SAVE=@INSTALL@x/save\n", "appdata"},  // a sibling that only starts alike
    };
    for (const auto& c : cases) {
        std::string line = c.save_line;
        if (auto at = line.find("@INSTALL@"); at != std::string::npos) line.replace(at, 9, install);
        write_file(root / "work/build/game.ini", line);
        // The state file is removed on each pass, so no saved choice counts.
        fs::remove(dir / "state/launcher.json");
        auto state = adopt_install_folder(install);
        ASSERT_TRUE(state) << c.save_line;
        EXPECT_EQ(state->saves, c.saves) << c.save_line;
    }
}

// A found install's saves are where its own game reads them, whether the saved
// state was this install's or another's (whose drive is not mounted, say): the
// saved place is kept only when the game.ini names none.
TEST_F(AdoptInstall, SavesPlaceOfTheFoundGameWinsOverTheSavedOne) {
    // Each row is crossed with a saved state for this install or for another one, and with a saved
    // place of appdata, install or empty. An empty saved place adopts "install" when game.ini
    // names none.
    built();
    const std::string another = (dir / "unmounted/install").string();
    const std::string saved_places[] = {"appdata", "install", ""};
    struct Case {
        const char* names;
        std::optional<std::string> game_ini;
        std::array<const char*, 3> saves;  // adopted after each of saved_places
    } cases[] = {
        {"the data folder", game_ini_template("appdata"), {"appdata", "appdata", "appdata"}},
        {"its own folder", game_ini_template("install"), {"install", "install", "install"}},
        {"no save folder", "ORVEX_MOUSE=1\n", {"appdata", "install", "install"}},
        {"no game.ini at all", std::nullopt, {"appdata", "install", "install"}},
    };
    for (const auto& c : cases)
        for (const auto& previous : {install, another})
            for (size_t at = 0; at < std::size(saved_places); ++at) {
                SCOPED_TRACE(std::string("game.ini names ") + c.names + ", saved " + saved_places[at] + " of " +
                             previous);
                // Each pass starts from the row's own game.ini, or from none.
                fs::remove(root / "work/build/game.ini");
                if (c.game_ini) write_file(root / "work/build/game.ini", *c.game_ini);
                State before = State::all_empty();
                before.install = previous;
                before.saves = saved_places[at];
                ASSERT_TRUE(save_state(before));

                auto state = adopt_install_folder(install);
                ASSERT_TRUE(state) << state.error();
                EXPECT_EQ(state->saves, c.saves[at]);
                EXPECT_EQ(saved().saves, c.saves[at]);
                // The game.ini written where there was none sends the game to the place shown.
                EXPECT_EQ(read_file(root / "work/build/game.ini"), c.game_ini.value_or(game_ini_template(c.saves[at])));
            }
}

TEST_F(AdoptInstall, Refusals) {
    auto none = adopt_install_folder((dir / "nowhere").string());
    EXPECT_EQ(none ? "" : none.error(), "No Orvexia 4 game found in '" + (dir / "nowhere").string() + "'.");

    write_file(dir / "odd/ORVEX", "x");
    auto upper = adopt_install_folder((dir / "odd/ORVEX").string());
    EXPECT_EQ(upper ? "" : upper.error(), "No orvex found in '" + (dir / "odd").string() + "'.");

    testing::place_standin_game(root / "work/build/orvex", "version Some Other Game 2.0\n");
    auto other = adopt_install_folder(install);
    EXPECT_EQ(other ? "" : other.error(), "'" + install + "/work/build/orvex' is not Orvexia 4 Recomp.");
    EXPECT_FALSE(read_state_file());

    testing::place_standin_game(root / "work/build/orvex", "version Orvexia 4 RECOMP 1.5.0\n");
    EXPECT_TRUE(adopt_install_folder(install));

    // A state file that cannot be written fails the adoption with the write's text.
    write_file(dir / "blocker", "");
    ScopedEnv blocked{"ORVEX_LAUNCHER_STATE", (dir / "blocker/launcher.json").string()};
    auto unsaved = adopt_install_folder(install);
    ASSERT_FALSE(unsaved);
    EXPECT_NE(unsaved.error().find("os error"), std::string::npos) << unsaved.error();
}

// The typed path is trimmed, and its install root is used without opening a window. A
// whitespace-only path opens the folder chooser, whose title is recorded. A cancelled chooser
// gives "No folder chosen.". A chosen game folder is adopted as its install.
TEST_F(AdoptInstall, LocateTrimsAGivenPathOrAsksForAFolder) {
    built();
    testing::FakeApp app;
    auto given = locate_install(app, "  " + install + "/work  ");
    ASSERT_TRUE(given) << given.error();
    EXPECT_EQ(given->install, install);
    EXPECT_TRUE(app.window_calls().empty());

    auto cancelled = locate_install(app, std::string(" \t"));
    EXPECT_EQ(cancelled ? "" : cancelled.error(), "No folder chosen.");
    EXPECT_EQ(app.window_calls(), std::vector<std::string>{"choose folder: Locate installed game"});

    app.folder_choice = install + "/game";
    fs::create_directories(root / "game");
    auto chosen = locate_install(app, std::nullopt);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(chosen->install, install);
}

}  // namespace
}  // namespace orvex
