#include "ready/previous_build.h"

#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/folder_tree.h"
#include "support/held_build_lock.h"
#include "support/killed_at_change.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::folder_tree;
using testing::KilledRun;
using testing::read_file;
using testing::run_killed_at_change;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

struct LoadState : ::testing::Test {
    TempDir root;
    ScopedEnv state_env{"ORVEX_LAUNCHER_STATE", (root / "state" / "launcher.json").string()};
    const fs::path install = root / "install";
    const fs::path work = install / "work";
    FakeApp app;

    void save_install_state() {
        State state = State::all_empty();
        state.install = install.string();
        state.mode = "files";
        state.icon = "icon.png";
        ASSERT_TRUE(save_state(state));
    }

    void keep_previous_build() {
        write_file(work / "previous" / "build" / "orvex", "new game");
        write_file(work / "previous" / "build" / "game.ini", "ORVEX_SAVE=../../save\n");
        write_file(work / "previous" / "shaders" / "glsl" / "a.spv", "shader");
    }
};

TEST_F(LoadState, NoSavedStateAnswersNull) {
    keep_previous_build();
    EXPECT_EQ(load_state(app), std::nullopt);
    EXPECT_TRUE(fs::exists(work / "previous" / "build" / "orvex"));
    EXPECT_FALSE(fs::exists(work / "build"));
}

TEST_F(LoadState, BuiltInstallLeavesThePreviousBuildAlone) {
    save_install_state();
    write_file(work / "build" / "orvex", "current");
    keep_previous_build();
    const auto state = load_state(app);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->install, install.string());
    EXPECT_EQ(read_file(work / "build" / "orvex"), "current");
    EXPECT_TRUE(fs::exists(work / "previous"));
}

TEST_F(LoadState, MissingGameIsRecoveredFromThePreviousBuild) {
    save_install_state();
    write_file(work / "build" / "game.ini", "half-built");
    write_file(work / "build" / "leftover", "stays");
    write_file(work / "shaders" / "glsl" / "old.spv", "old");
    keep_previous_build();

    const auto state = load_state(app);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->install, install.string());
    EXPECT_EQ(read_file(work / "build" / "orvex"), "new game");
    EXPECT_EQ(read_file(work / "build" / "game.ini"), "ORVEX_SAVE=../../save\n");
    EXPECT_EQ(read_file(work / "build" / "leftover"), "stays");
    EXPECT_EQ(read_file(work / "shaders" / "glsl" / "a.spv"), "shader");
    EXPECT_FALSE(fs::exists(work / "shaders" / "glsl" / "old.spv"));
    EXPECT_FALSE(fs::exists(work / "previous"));
}

// The names of a folder's entries in the order the system lists them.
std::vector<std::string> listed(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A previous build of several entries, the game among them but not listed last,
// and what the failed build left: a half game.ini and a half shader.
void keep_previous_build_of_several_entries(const fs::path& work) {
    const fs::path kept = work / "previous";
    write_file(work / "build" / "game.ini", "ORVEX_SA");
    write_file(work / "shaders" / "glsl" / "a.spv", "sha");
    write_file(kept / "shaders" / "glsl" / "a.spv", "shader a");
    write_file(kept / "shaders" / "glsl" / "b.spv", "shader b");
    for (const char* name : {"game.ini", "libgame.so", "orvex", "base.pack", "mods/readme.txt"})
        write_file(kept / "build" / name, std::string("kept ") + name);
    // The listing follows the file system's own order: more entries go in until
    // one of them is listed after the game.
    for (int more = 0; more < 64 && listed(kept / "build").back() == "orvex"; ++more)
        write_file(kept / "build" / ("extra" + std::to_string(more) + ".dat"), "extra");
}

// The launcher killed for real at every change its start makes while it puts a
// previous build back. Whatever the point, the next start finishes the job: the
// game's folder and its shaders are the previous build's, whole, and nothing of
// it is left in work/previous.
TEST_F(LoadState, RecoveryKilledAtAnyChangeIsFinishedByTheNextStart) {
    const auto fill = [&] {
        fs::remove_all(install);
        save_install_state();
        keep_previous_build_of_several_entries(work);
    };
    fill();
    ASSERT_NE(listed(work / "previous" / "build").back(), "orvex");
    const std::string build = folder_tree(work / "previous" / "build");
    const std::string shaders = folder_tree(work / "previous" / "shaders" / "glsl");
    const auto start = [&] { (void)load_state(app); };
    const KilledRun whole = run_killed_at_change(start);
    ASSERT_EQ(whole.fault, "");
    ASSERT_FALSE(whole.killed);
    EXPECT_GE(whole.changes, 8);

    for (int change = 1; change <= whole.changes; ++change) {
        SCOPED_TRACE("killed at change " + std::to_string(change));
        fill();
        ASSERT_TRUE(run_killed_at_change(start, change).killed);
        const auto state = load_state(app);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->install, install.string());
        EXPECT_EQ(folder_tree(work / "build"), build);
        EXPECT_EQ(folder_tree(work / "shaders" / "glsl"), shaders);
        EXPECT_FALSE(fs::exists(work / "previous"));
    }
}

TEST_F(LoadState, FailedRecoveryKeepsThePreviousBuild) {
    save_install_state();
    keep_previous_build();
    write_file(work / "build", "a file where the folder should be");
    EXPECT_EQ(load_state(app), std::nullopt);
    EXPECT_TRUE(fs::exists(work / "previous" / "build" / "orvex"));
}

TEST_F(LoadState, NothingMovesWhileABuildRuns) {
    save_install_state();
    keep_previous_build();
    app.shared_running->running = true;
    EXPECT_EQ(load_state(app), std::nullopt);
    EXPECT_TRUE(fs::exists(work / "previous" / "build" / "orvex"));
    EXPECT_FALSE(fs::exists(work / "build"));
}

// The processes of a build whose launcher has gone still work in the folder.
TEST_F(LoadState, NothingMovesWhileAnotherProcessHoldsTheBuildLock) {
    save_install_state();
    keep_previous_build();
    testing::HeldBuildLock held(install);
    EXPECT_EQ(load_state(app), std::nullopt);
    EXPECT_TRUE(fs::exists(work / "previous" / "build" / "orvex"));
    EXPECT_FALSE(fs::exists(work / "build"));
}

TEST_F(LoadState, RecoveryGoesThroughNoLinkBelowTheInstallFolder) {
    // A link at each folder on the way points at a copy of the layout outside the install.
    for (const char* piece : {"work", "work/build", "work/shaders", "work/previous", "work/previous/build"}) {
        SCOPED_TRACE(piece);
        fs::remove_all(install);
        const fs::path outside = root / "outside";
        fs::remove_all(outside);
        save_install_state();
        keep_previous_build();
        write_file(work / "build" / "game.ini", "half-built");
        write_file(work / "shaders" / "glsl" / "old.spv", "old");
        fs::create_directories((outside / piece).parent_path());
        fs::copy(install / piece, outside / piece, fs::copy_options::recursive);
        fs::remove_all(install / piece);
        fs::create_directory_symlink(outside / piece, install / piece);

        EXPECT_EQ(load_state(app), std::nullopt);
        EXPECT_TRUE(fs::is_symlink(install / piece));
        EXPECT_TRUE(fs::exists(outside / "work" / "previous" / "build" / "orvex") ||
                    fs::exists(work / "previous" / "build" / "orvex"));
        EXPECT_FALSE(fs::exists(outside / "work" / "build" / "orvex"));
        if (fs::exists(outside / "work" / "shaders" / "glsl"))
            EXPECT_TRUE(fs::exists(outside / "work" / "shaders" / "glsl" / "old.spv"));
    }
}

}  // namespace
}  // namespace orvex
