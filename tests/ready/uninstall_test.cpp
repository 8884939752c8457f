#include "ready/uninstall.h"

#include "common/path_text.h"
#include "ready/install_root.h"
#include "ready/previous_build.h"
#include "ready/records.h"
#include "ready/state_files.h"
#include "ready/work_lock.h"
#include "support/fake_app.h"
#include "support/folder_tree.h"
#include "support/held_build_lock.h"
#include "support/killed_at_change.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::folder_tree;
using testing::KilledRun;
using testing::PathFirst;
using testing::ScopedEnv;
using testing::TempDir;
using testing::read_file;
using testing::run_killed_at_change;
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
    fs::path record = data / "uninstall.json";

    void SetUp() override {
        write_stand_in(tools.path(), "xdg-user-dir", "echo \"$HOME/Desktop\"");
        write_stand_in(tools.path(), "pgrep", "exit 1");  // no game of this player runs
        make_install();
    }
    void make_install() {
        write_file(install / "config.toml", std::string(header) + "keys_dir = \"/k\"\n");
        for (const char* item : {"data/exefs/main", "work/build/orvex", "builder/game/1.4.0/release.toml",
                                 "logs/build_last.log", "screenshots/a.png", "mods/contents/m/x", "save/slot1",
                                 "settings.ini"})
            write_file(install / item, "1234");
        for (const char* file : {"launcher.json", "play.json", "releases.json"}) write_file(data / file, "{}");
        write_file(data / "records.lock", "");  // made by the launcher's first recorded work
        write_file(dir / "home/.data/applications/orvex-recomp.desktop", "old");
    }
    UninstallChoices choices(bool keep_saves, bool keep_shots, bool keep_mods, const std::string& saves = "install") {
        return {install.string(), saves, keep_saves, keep_shots, keep_mods, false};
    }
    Status uninstall(const UninstallChoices& chosen, const Remover& remove = remove_item) {
        if (auto allowed = uninstall_allowed(app, chosen.install, [] { return false; }); !allowed) return allowed;
        return run_uninstall(app, chosen, {}, remove);
    }
    // A built install with everything an uninstall meets, both shortcuts and a
    // saved state that opens on the Ready screen.
    void make_full_install(const UninstallChoices& chosen) {
        fs::remove_all(install);
        fs::remove_all(dir / "home");
        make_install();
        for (const char* item : {"data/romfs/a.bin", "data/dlc/x.nsp", "work/build/game.ini", "work/icon/icon.png",
                                 "work/previous/build/orvex", "work/recomp/a.c", "logs/orvex_1.log",
                                 "screenshots/b.png", "mods/contents/n/y", "save/slot2/b.sav"})
            write_file(install / item, "1234");
        write_file(install / "work/build.lock", "");
        write_file(dir / "home/Desktop/orvex-recomp.desktop", "old");
        if (chosen.saves == "appdata") {
            write_file(data / "save/slot1", "s");
            write_file(data / "settings.ini", "s");
        }
        State saved = State::all_empty();
        saved.install = install.string();
        saved.saves = chosen.saves;
        saved.desktop = saved.startMenu = true;
        ASSERT_TRUE(save_state(saved).ok());
    }
};

TEST_F(Uninstall, Gates) {
    struct Case {
        const char* name;
        bool building;
        bool game_running;
        std::optional<std::string> config;
        std::string want;
        std::optional<std::string> recorded = {};  // the folder of an uninstall under way
    };
    const std::string not_ours = install.string() + " doesn't look like a game folder this launcher made.";
    const Case cases[] = {
        {"a build runs", true, false, header, "A build is running. Uninstall when it has finished."},
        {"the game runs", false, true, header, "Close the game first."},
        {"another header", false, false, "# something else\n", not_ours},
        {"no config.toml", false, false, std::nullopt, not_ours},
        {"ours", false, false, header, ""},
        {"no config.toml, this folder's uninstall under way", false, false, std::nullopt, "", install.string()},
        {"another header, this folder's uninstall under way", false, false, "# something else\n", not_ours,
         install.string()},
        {"no config.toml, another folder's uninstall under way", false, false, std::nullopt, not_ours,
         (dir / "other").string()},
        {"the game runs, this folder's uninstall under way", false, true, std::nullopt, "Close the game first.",
         install.string()},
    };
    for (const auto& c : cases) {
        fs::remove(install / "config.toml");
        if (c.config) write_file(install / "config.toml", *c.config);
        fs::remove(record);
        if (c.recorded) {
            ASSERT_TRUE(save_uninstall_record({*c.recorded, "install"}).ok());
        }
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

// A link at any item of the install folder, or on the way to one, is removed as
// a link and measured as one: nothing where it points is touched or counted.
TEST_F(Uninstall, LinksAreRemovedAsLinksNeverFollowed) {
    const std::string big(100000, 'k');
    for (const char* item :
         {"work", "work/build", "data", "data/dlc", "builder", "logs", "mods", "screenshots", "save"}) {
        SCOPED_TRACE(item);
        fs::remove_all(install);
        fs::remove_all(dir / "player");
        make_install();
        const fs::path outside = dir / "player" / "elsewhere";
        write_file(outside / "keep.me", big);
        write_file(outside / "build/notes.txt", big);
        fs::remove_all(install / item);
        fs::create_directories((install / item).parent_path());
        fs::create_directory_symlink(outside, install / item);

        const auto info = uninstall_info(install.string(), "install");
        EXPECT_LT(info.game + info.saves + info.shots + info.mods, big.size());
        const auto removed = uninstall(choices(false, false, false));
        EXPECT_TRUE(removed.ok()) << removed.error();
        EXPECT_EQ(read_file(outside / "keep.me").size(), big.size());
        EXPECT_EQ(read_file(outside / "build/notes.txt").size(), big.size());
        EXPECT_FALSE(fs::exists(fs::symlink_status(install / item)));
        EXPECT_FALSE(fs::exists(install));
    }
}

TEST_F(Uninstall, AnItemThatStaysFailsAndKeepsTheLauncherFiles) {
    const auto leaving = [](const fs::path& kept) -> Remover {
        return [kept](const std::string& root, const std::string& below) {
            if (join_path(root, below) != kept.string()) remove_item(root, below);
        };
    };
    EXPECT_EQ(uninstall(choices(false, false, false), leaving(install / "work")).error(),
              "Couldn't remove " + (install / "work").string() + ".");
    EXPECT_TRUE(fs::exists(install / "config.toml"));  // a later item is not touched
    EXPECT_TRUE(fs::exists(data / "launcher.json"));
    EXPECT_TRUE(fs::exists(data / "play.json"));
    // The failure was answered: no record is left for the next start to act on.
    EXPECT_FALSE(fs::exists(fs::symlink_status(record)));

    const Remover leaves_play = leaving(data / "play.json");
    EXPECT_EQ(remove_launcher_files(app, false, leaves_play).error(),
              "Couldn't remove " + (data / "play.json").string() + ".");
}

// An uninstall of the install folder's items stopped after any number of its
// removals, with no record of it (as when a failure was answered): uninstalling
// the folder again is accepted and finishes the job, and the folder still opens
// on the Ready screen (load_state) and can be located, so the player can ask for
// that. Only with config.toml as the last game item left is the built game gone.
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
        const Remover stops = [&](const std::string& root, const std::string& below) {
            if (calls++ < done) remove_item(root, below);
            else if (stopped_at.empty()) stopped_at = join_path(root, below);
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

// The tree's lines but those holding `text`.
std::string without_lines_holding(const std::string& tree, std::string_view text) {
    std::string kept;
    for (size_t start = 0; start < tree.size();) {
        const size_t end = tree.find('\n', start) + 1;
        const std::string line = tree.substr(start, end - start);
        if (line.find(text) == std::string::npos) kept += line;
        start = end;
    }
    return kept;
}

// What the tree holds but the temporary files of a record that was never renamed
// into place (the next record written sweeps them away).
std::string without_temporaries(const std::string& tree) { return without_lines_holding(tree, ".uninstall.json.tmp-"); }

// A sweep for each kind of choice, each a test of its own.
struct UninstallEachChoice : Uninstall, ::testing::WithParamInterface<std::string> {};
INSTANTIATE_TEST_SUITE_P(Kept, UninstallEachChoice,
                         ::testing::Values("nothing_kept", "everything_kept", "saves_kept_in_the_data_folder"),
                         [](const auto& kept) { return kept.param; });

// The launcher killed for real at every change an uninstall makes, for each kind
// of choice. Whatever the point, the next start (load_state), or uninstalling the
// same folder again at once, leaves exactly what an uninterrupted uninstall
// leaves; the page then opens on Home. Killed before the uninstall's record is in
// place, nothing is removed and the next start opens on the Ready screen, where
// the uninstall is offered again.
TEST_P(UninstallEachChoice, KilledAtAnyChangeIsFinishedByTheNextStartOrARetry) {
    const std::map<std::string, UninstallChoices> chosen_for = {
        {"nothing_kept", choices(false, false, false)},
        {"everything_kept", choices(true, true, true)},
        {"saves_kept_in_the_data_folder", choices(true, false, false, "appdata")},
    };
    const UninstallChoices chosen = chosen_for.at(GetParam());
    const auto uninstall_in_child = [&] { (void)uninstall(chosen); };
    make_full_install(chosen);
    const std::string before = folder_tree(dir.path());
    const KilledRun whole = run_killed_at_change(uninstall_in_child);
    ASSERT_EQ(whole.fault, "");
    ASSERT_FALSE(whole.killed);
    const std::string after = folder_tree(dir.path());
    ASSERT_EQ(after.find("orvex-recomp.desktop"), std::string::npos) << after;
    ASSERT_EQ(after.find("launcher.json"), std::string::npos) << after;
    EXPECT_GE(whole.changes, 30);

    int config_gone_record_left = 0;
    for (int change = 1; change <= whole.changes; ++change) {
        for (const bool next_start : {true, false}) {
            SCOPED_TRACE("killed at change " + std::to_string(change) +
                         (next_start ? ", then a start" : ", then a retry"));
            make_full_install(chosen);
            ASSERT_TRUE(run_killed_at_change(uninstall_in_child, change).killed);
            if (next_start && !fs::exists(install / "config.toml") && fs::exists(fs::symlink_status(record)))
                ++config_gone_record_left;
            if (!next_start) {
                // Once the record is gone only the emptied data folder is left to
                // remove, and nothing names the folder: the retry is refused, and
                // the start below tidies up.
                const bool left = fs::exists(fs::symlink_status(record)) || fs::exists(install / "config.toml");
                const auto retried = uninstall(chosen);
                EXPECT_EQ(retried.ok(), left) << retried.error();
                if (left) {
                    EXPECT_EQ(folder_tree(dir.path()), after);
                }
            }
            if (load_state(app).has_value()) {
                EXPECT_TRUE(next_start);
                EXPECT_EQ(without_temporaries(folder_tree(dir.path())), before);
                const auto again = uninstall(chosen);
                EXPECT_TRUE(again.ok()) << again.error();
            }
            EXPECT_EQ(folder_tree(dir.path()), after);
            EXPECT_FALSE(load_state(app).has_value());
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Killed after config.toml went: at the folder, each shortcut, each of the
    // launcher's files and the record itself.
    EXPECT_GE(config_gone_record_left, 7);
}

// A record at the uninstall's name that is not one whole record says nothing of
// what was chosen: the start leaves the install alone, answers as usual, and
// removes it (a folder there is left, and a new uninstall is then refused before
// anything is removed). The start never waits on a FIFO there.
TEST_F(Uninstall, ARecordThatIsNotOneLeavesTheInstallAlone) {
    struct Case {
        const char* name;
        std::function<void()> make;
        bool stays = false;
    };
    const fs::path whole_record = dir / "elsewhere.json";
    const auto with = [](const std::string& install_value, const std::string& keep_saves_value) {
        return R"({"install": )" + install_value + R"(, "saves": "install", "keepSaves": )" + keep_saves_value +
               R"(, "keepShots": false, "keepMods": false})";
    };
    const Case cases[] = {
        {"not JSON", [&] { write_file(record, "{\"install\": "); }},
        {"wrong types", [&] { write_file(record, with("5", "0")); }},
        {"no install folder", [&] { write_file(record, with(R"("")", "false")); }},
        {"a link to a whole record", [&] {
             write_file(whole_record, with("\"" + install.string() + "\"", "false"));
             fs::create_symlink(whole_record, record);
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directories(record / "inside"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_full_install(choices(false, false, false));
        fs::remove_all(record);
        c.make();
        const std::string install_before = folder_tree(install);

        const auto shown = load_state(app);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->install, install.string());
        EXPECT_EQ(folder_tree(install), install_before);
        EXPECT_EQ(fs::exists(fs::symlink_status(record)), c.stays);
        if (fs::exists(whole_record)) {
            EXPECT_NE(read_file(whole_record), "");  // where the link pointed is kept
        }

        const auto again = uninstall(choices(false, false, false));
        if (c.stays) {
            EXPECT_EQ(again.error().rfind("Couldn't write " + record.string() + " (", 0), 0u) << again.error();
            EXPECT_EQ(folder_tree(install), install_before);
        } else {
            EXPECT_TRUE(again.ok()) << again.error();
            EXPECT_FALSE(fs::exists(install));
        }
    }
}

// A recorded uninstall is not finished while the game runs or a build works in
// that folder (this launcher's, or one whose launcher has gone); a later start
// finishes it. A start never runs the launcher's own uninstaller.
TEST_F(Uninstall, ALeftUninstallWaitsForTheGameAndTheBuild) {
    auto chosen = choices(false, false, false);
    make_full_install(chosen);
    chosen.launcher = true;
    ASSERT_TRUE(save_uninstall_record(chosen).ok());
    const std::string before = folder_tree(dir.path());

    finish_recorded_uninstall(app, [] { return true; });
    EXPECT_EQ(folder_tree(dir.path()), before);
    app.shared_running->running = true;
    EXPECT_TRUE(load_state(app).has_value());
    EXPECT_EQ(folder_tree(dir.path()), before);
    app.shared_running->running = false;
    {
        testing::HeldBuildLock held(install);
        EXPECT_TRUE(load_state(app).has_value());
        EXPECT_EQ(folder_tree(dir.path()), before);
    }

    EXPECT_FALSE(load_state(app).has_value());
    EXPECT_FALSE(fs::exists(install));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(dir / "home/Desktop/orvex-recomp.desktop"));
    EXPECT_FALSE(app.exit_code().has_value());
}

// A recorded uninstall while another launcher holds the records' lock is that
// launcher's, under way: a start leaves it alone, and an uninstall asked for
// meanwhile is refused before anything is removed. Once the lock is let go, the
// next start finishes it.
TEST_F(Uninstall, ALeftUninstallIsLeftAloneWhileAnotherLauncherHoldsTheLock) {
    const auto chosen = choices(false, false, false);
    make_full_install(chosen);
    ASSERT_TRUE(save_uninstall_record(chosen).ok());
    const std::string before = folder_tree(dir.path());
    {
        testing::HeldLock held(data / "records.lock");
        EXPECT_TRUE(load_state(app).has_value());
        EXPECT_EQ(folder_tree(dir.path()), before);
        EXPECT_EQ(uninstall(chosen).error(), other_launcher_at_work);
        EXPECT_EQ(folder_tree(dir.path()), before);
    }
    EXPECT_FALSE(load_state(app).has_value());
    EXPECT_FALSE(fs::exists(install));
    EXPECT_FALSE(fs::exists(data));
}

// An uninstall left for later, after which the player set up another install:
// that install's state and shortcuts stay, and so does what the record named.
TEST_F(Uninstall, ALeftUninstallIsDroppedOnceAnotherInstallIsSaved) {
    make_full_install(choices(false, false, false));
    ASSERT_TRUE(save_uninstall_record({(dir / "before").string(), "install"}).ok());
    write_file(dir / "before/config.toml", header);
    const std::string before = folder_tree(dir.path());

    EXPECT_TRUE(load_state(app).has_value());
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(folder_tree(dir.path()), without_lines_holding(before, "ORVEXRecomp/uninstall.json:"));
}

// A record naming a folder of the player's, keeping nothing (a stale record
// whose folder was replaced since, one restored from a backup, or one edited):
// a start removes nothing of that folder. With a config.toml of its own the
// folder is not the launcher's, so the record is dropped and the launcher starts
// as usual; with none, the uninstall's part in the folder counts as done, and
// only the launcher's own files and shortcuts go.
TEST_F(Uninstall, ARecordNamingAFolderOfThePlayersRemovesNothingOfIt) {
    struct Case {
        const char* name;
        std::optional<std::string> config;
        bool launcher_files_stay;
    };
    const Case cases[] = {
        {"a config.toml of its own", "# my own settings\nkeys_dir = \"/k\"\n", true},
        {"no config.toml", std::nullopt, false},
    };
    const fs::path player = dir / "player";
    const fs::path shortcut = dir / "home/.data/applications/orvex-recomp.desktop";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(player);
        for (const char* entry : {"data/exefs/main", "work/build/orvex", "builder/notes.txt", "logs/day.log",
                                  "mods/contents/m/x", "screenshots/a.png", "save/slot1", "settings.ini", "keep.txt"})
            write_file(player / entry, std::string("the player's ") + entry);
        if (c.config) write_file(player / "config.toml", *c.config);
        write_file(shortcut, "old");
        State saved = State::all_empty();
        saved.install = player.string();
        ASSERT_TRUE(save_state(saved).ok());
        ASSERT_TRUE(save_uninstall_record({player.string(), "install"}).ok());
        const std::string before = folder_tree(player);

        const auto shown = load_state(app);
        EXPECT_EQ(folder_tree(player), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
        EXPECT_EQ(shown.has_value(), c.launcher_files_stay);
        EXPECT_EQ(fs::exists(data / "launcher.json"), c.launcher_files_stay);
        EXPECT_EQ(fs::exists(shortcut), c.launcher_files_stay);
    }
}

TEST_F(Uninstall, TheLauncherItselfGoesThroughItsUninstaller) {
    const fs::path uninstaller = write_stand_in(tools.path(), "uninstall.exe", "");
    ASSERT_TRUE(remove_launcher_files(app, true, remove_item, uninstaller).ok());
    for (int i = 0; i < 500 && testing::stand_in_args(tools.path(), "uninstall.exe").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testing::stand_in_args(tools.path(), "uninstall.exe"), "/S\n");
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_FALSE(fs::exists(data / "launcher.json"));

    FakeApp other;
    write_file(tools / "broken.exe", "not a program");
    ::chmod((tools / "broken.exe").c_str(), 0755);
    const auto refused = remove_launcher_files(other, true, remove_item, tools / "broken.exe");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("(os error 8)"), std::string::npos) << refused.error();
    EXPECT_FALSE(other.exit_code().has_value());
    // Not asked: the uninstaller is left alone.
    FakeApp asked_not;
    fs::remove(tools / "uninstall.exe.args");
    ASSERT_TRUE(remove_launcher_files(asked_not, false, remove_item, uninstaller).ok());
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
