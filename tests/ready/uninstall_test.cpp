#include "ready/uninstall.h"

#include "ready/install_root.h"
#include "ready/previous_build.h"
#include "ready/records.h"
#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::PathFirst;
using testing::ScopedEnv;
using testing::TempDir;
using testing::read_file;
using testing::write_file;
using testing::write_stand_in;

constexpr const char* header = "# Written by the ORVEX Recomp launcher for this install folder (decision 0050).\n";

class Uninstall : public ::testing::Test {
protected:
    TempDir dir, tools;
    ScopedEnv data_home{"XDG_DATA_HOME", (dir / "home/.data").string()};
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv state{"ORVEX_LAUNCHER_STATE", std::nullopt};
    PathFirst path{tools.path()};
    FakeApp app;
    fs::path install = dir / "install";
    fs::path data = dir / "home/.data/ORVEXRecomp";

    void SetUp() override {
        write_stand_in(tools.path(), "xdg-user-dir", "echo \"$HOME/Desktop\"");
        make_install();
    }
    void make_install() {
        write_file(install / "config.toml", std::string(header) + "keys_dir = \"/k\"\n");
        for (const char* item : {"data/exefs/main", "work/build/orvex", "builder/game/1.4.0/release.toml",
                                 "logs/build_last.log", "screenshots/a.png", "mods/contents/m/x", "save/slot1",
                                 "settings.ini"})
            write_file(install / item, "1234");
        for (const char* file : {"launcher.json", "play.json", "releases.json"}) write_file(data / file, "{}");
        write_file(dir / "home/.data/applications/orvex-recomp.desktop", "old");
    }
    UninstallChoices choices(bool keep_saves, bool keep_shots, bool keep_mods, const std::string& saves = "install") {
        return {install.string(), saves, keep_saves, keep_shots, keep_mods, false};
    }
    Status uninstall(const UninstallChoices& chosen, const Remover& remove = remove_path) {
        if (auto allowed = uninstall_allowed(app, chosen.install, [] { return false; }); !allowed) return allowed;
        if (auto removed = remove_install_files(chosen, remove); !removed) return removed;
        return remove_launcher_files(app, chosen.launcher, remove);
    }
};

TEST_F(Uninstall, Gates) {
    struct Case {
        const char* name;
        bool building;
        bool game_running;
        std::optional<std::string> config;
        std::string want;
    };
    const std::string not_ours = install.string() + " doesn't look like a game folder this launcher made.";
    const Case cases[] = {
        {"a build runs", true, false, header, "A build is running. Uninstall when it has finished."},
        {"the game runs", false, true, header, "Close the game first."},
        {"another header", false, false, "# something else\n", not_ours},
        {"no config.toml", false, false, std::nullopt, not_ours},
        {"ours", false, false, header, ""},
    };
    for (const auto& c : cases) {
        fs::remove(install / "config.toml");
        if (c.config) write_file(install / "config.toml", *c.config);
        app.shared_running->running = c.building;
        const auto allowed = uninstall_allowed(app, install.string(), [&] { return c.game_running; });
        EXPECT_EQ(allowed.ok() ? "" : allowed.error(), c.want) << c.name;
    }
    EXPECT_TRUE(fs::exists(install / "data/exefs/main"));
}

TEST_F(Uninstall, KeepingEverythingOptional) {
    ASSERT_TRUE(uninstall(choices(true, true, true)).ok());
    for (const char* gone : {"data", "work", "builder", "logs", "config.toml"}) EXPECT_FALSE(fs::exists(install / gone)) << gone;
    for (const char* kept : {"screenshots/a.png", "mods/contents/m/x", "save/slot1", "settings.ini"})
        EXPECT_TRUE(fs::exists(install / kept)) << kept;
    EXPECT_FALSE(fs::exists(data / "launcher.json"));
    EXPECT_FALSE(fs::exists(dir / "home/.data/applications/orvex-recomp.desktop"));
    EXPECT_FALSE(app.exit_code().has_value());
}

TEST_F(Uninstall, NothingKeptRemovesTheFolders) {
    auto chosen = choices(false, false, false);
    chosen.launcher = true;  // no uninstaller beside the test program: the launcher stays open
    ASSERT_TRUE(uninstall(chosen).ok());
    EXPECT_FALSE(fs::exists(install));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(app.exit_code().has_value());
}

TEST_F(Uninstall, SavesInTheDataFolderKeepIt) {
    write_file(data / "save/slot1", "s");
    write_file(data / "settings.ini", "s");
    ASSERT_TRUE(uninstall(choices(true, false, false, "appdata")).ok());
    for (const char* gone : {"launcher.json", "play.json", "releases.json"}) EXPECT_FALSE(fs::exists(data / gone)) << gone;
    EXPECT_TRUE(fs::exists(data / "save/slot1"));
    EXPECT_TRUE(fs::exists(data / "settings.ini"));
    EXPECT_TRUE(fs::exists(install / "save/slot1"));  // the install's own save folder is not the saves place
}

TEST_F(Uninstall, LinkedFoldersLoseNothingOutsideTheInstall) {
    for (const char* item : {"mods", "screenshots", "save"}) {
        fs::remove_all(install / item);
        write_file(dir / "player" / item / "keep.me", "mine");
        fs::create_directory_symlink(dir / "player" / item, install / item);
    }
    write_file(dir / "player/dlc/keep.me", "mine");
    fs::create_directory_symlink(dir / "player/dlc", install / "data/dlc");
    ASSERT_TRUE(uninstall(choices(false, false, false)).ok());
    for (const char* item : {"mods", "screenshots", "save", "dlc"}) {
        EXPECT_EQ(read_file(dir / "player" / item / "keep.me"), "mine") << item;
        EXPECT_FALSE(fs::exists(fs::symlink_status(install / item))) << item;
    }
}

TEST_F(Uninstall, AnItemThatStaysFailsAndKeepsTheLauncherFiles) {
    const Remover leaves_work = [&](const std::string& path) {
        if (path != (install / "work").string()) remove_path(path);
    };
    EXPECT_EQ(uninstall(choices(false, false, false), leaves_work).error(),
              "Couldn't remove " + (install / "work").string() + ".");
    EXPECT_TRUE(fs::exists(install / "config.toml"));  // a later item is not touched
    EXPECT_TRUE(fs::exists(data / "launcher.json"));
    EXPECT_TRUE(fs::exists(data / "play.json"));

    const Remover leaves_play = [&](const std::string& path) {
        if (path != (data / "play.json").string()) remove_path(path);
    };
    EXPECT_EQ(remove_launcher_files(app, false, leaves_play).error(),
              "Couldn't remove " + (data / "play.json").string() + ".");
}

// The launcher killed in the middle of an uninstall, after any number of its
// removals: uninstalling the folder again is accepted and finishes the job, and
// the folder still opens on the Ready screen (load_state) and can be located, so
// the player can ask for that. Only with config.toml as the last game item left
// is the built game gone: the page then starts afresh, and a new install
// replaces that file.
TEST_F(Uninstall, StoppedAfterAnyRemovalCanBeFinished) {
    const auto fill = [&] {
        make_install();
        for (const char* item : {"work/build/game.ini", "work/icon/icon.png", "work/previous/build/orvex"})
            write_file(install / item, "1234");
        State saved = State::all_empty();
        saved.install = install.string();
        ASSERT_TRUE(save_state(saved).ok());
    };
    int stopped_runs = 0;
    for (int done = 0;; ++done) {
        SCOPED_TRACE("stopped after " + std::to_string(done) + " removals");
        fill();
        int calls = 0;
        std::string stopped_at;
        const Remover stops = [&](const std::string& path) {
            if (calls++ < done) remove_path(path);
            else if (stopped_at.empty()) stopped_at = path;
        };
        if (remove_install_files(choices(false, false, false), stops).ok()) break;
        ++stopped_runs;
        ASSERT_TRUE(uninstall_allowed(app, install.string(), [] { return false; }).ok());
        if (stopped_at != (install / "config.toml").string()) {
            const auto shown = load_state(app);
            ASSERT_TRUE(shown.has_value()) << stopped_at;
            EXPECT_EQ(shown->install, install.string());
            EXPECT_EQ(find_install_root(install.string()), install.string());
        }

        ASSERT_TRUE(uninstall(choices(false, false, false)).ok());
        EXPECT_FALSE(fs::exists(install));
        EXPECT_FALSE(fs::exists(data / "launcher.json"));
        EXPECT_FALSE(load_state(app).has_value());
    }
    EXPECT_GE(stopped_runs, 12);  // every item of the filled folder was a place to stop
}

TEST_F(Uninstall, TheLauncherItselfGoesThroughItsUninstaller) {
    const fs::path uninstaller = write_stand_in(tools.path(), "uninstall.exe", "");
    ASSERT_TRUE(remove_launcher_files(app, true, remove_path, uninstaller).ok());
    for (int i = 0; i < 500 && testing::stand_in_args(tools.path(), "uninstall.exe").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testing::stand_in_args(tools.path(), "uninstall.exe"), "/S\n");
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_FALSE(fs::exists(data / "launcher.json"));

    FakeApp other;
    write_file(tools / "broken.exe", "not a program");
    ::chmod((tools / "broken.exe").c_str(), 0755);
    const auto refused = remove_launcher_files(other, true, remove_path, tools / "broken.exe");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("(os error 8)"), std::string::npos) << refused.error();
    EXPECT_FALSE(other.exit_code().has_value());
    // Not asked: the uninstaller is left alone.
    FakeApp asked_not;
    fs::remove(tools / "uninstall.exe.args");
    ASSERT_TRUE(remove_launcher_files(asked_not, false, remove_path, uninstaller).ok());
    EXPECT_FALSE(asked_not.exit_code().has_value());
    EXPECT_FALSE(fs::exists(tools / "uninstall.exe.args"));
}

TEST_F(Uninstall, InfoSizes) {
    write_file(install / "data/big", std::string(1000, 'x'));
    const auto info = uninstall_info(install.string(), "install");
    EXPECT_EQ(info.game, 1000u + 4 * 4 + fs::file_size(install / "config.toml"));
    EXPECT_EQ(info.saves, 8u);
    EXPECT_EQ(info.shots, 4u);
    EXPECT_EQ(info.mods, 4u);
    EXPECT_FALSE(info.launcher);
    EXPECT_EQ(to_json(info).dump(), R"({"game":)" + std::to_string(info.game) +
                                        R"(,"saves":8,"shots":4,"mods":4,"launcher":false})");

    TempDir empty;
    const auto none = uninstall_info(empty.text(), "install");
    EXPECT_EQ(to_json(none).dump(), R"({"game":0,"saves":0,"shots":0,"mods":0,"launcher":false})");
}

}  // namespace
}  // namespace orvex
