#include "ready/previous_build.h"

#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/held_build_lock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::read_file;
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
