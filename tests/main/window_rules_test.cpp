/*
 * Tests the window rules through fake windows that answer from fields and record the calls made on
 * them. cap_window_size reacts only to resize events. It restores a maximised window, or else
 * divides the physical size by the scale factor and cuts it back to the logical limits.
 * straight_to_game_ready needs both the saved flag and a game file. show_main_window shows the
 * main window unless play goes straight into the game. Failing queries are scripted through Result
 * values holding fail(...).
 */
#include "main/window_rules.h"

#include "common/json_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace orvex {
namespace {

// A window that answers from its fields and records what it was asked to do.
struct FakeWindow : WindowOps {
    Result<bool> maximised = false;
    Result<double> scale = 1.0;
    std::vector<std::string> calls;
    // Holds the last size passed to set_inner_size; it stays empty when no resize was asked for.
    std::optional<std::pair<double, double>> resized;

    Result<bool> is_maximised() override { return maximised; }
    Status unmaximise() override {
        calls.push_back("unmaximise");
        return {};
    }
    Result<double> scale_factor() override { return scale; }
    Status set_inner_size(double width, double height) override {
        resized = {width, height};
        return fail("refused");  // a failure is dropped
    }
    Status show() override {
        calls.push_back("show");
        return fail("refused");
    }
};

WindowEvent resize(uint32_t width, uint32_t height) { return {WindowEvent::Kind::resized, width, height}; }

// The limits are 1600 by 1000 logical pixels. A side is over only when it exceeds its limit by
// more than half a pixel, and then both sides are clamped. Example: 2401 at scale 1.5 is 1600.67,
// above 1600.5, so the cut is 1600 by 1500/1.5 = 1000. At 2400 the width is exactly 1600, so
// nothing is cut.
TEST(CapWindowSize, CutsOnlyBeyondHalfAPixelOverTheLimits) {
    struct Case {
        double scale;
        uint32_t width, height;
        std::optional<std::pair<double, double>> cut;
    } cases[] = {
        {1.0, 1601, 900, std::pair{1600.0, 900.0}},
        {1.0, 1600, 1000, std::nullopt},
        {1.0, 1700, 1200, std::pair{1600.0, 1000.0}},
        {1.0, 800, 1001, std::pair{800.0, 1000.0}},
        {1.5, 2400, 1500, std::nullopt},
        {1.5, 2401, 1500, std::pair{1600.0, 1000.0}},
        {2.0, 3201, 2000, std::nullopt},  // 1600.5 is not above 1600.5
        {2.0, 3202, 2000, std::pair{1600.0, 1000.0}},
        // Below the least size (a small work area): left as it is, never pushed back up.
        {1.0, 800, 480, std::nullopt},
        {2.0, 1920, 1080, std::nullopt},
    };
    // A new fake per case, so resized starts empty each time.
    for (const auto& c : cases) {
        FakeWindow window;
        window.scale = c.scale;
        cap_window_size(window, resize(c.width, c.height));
        EXPECT_EQ(window.resized, c.cut) << c.scale << " " << c.width << "x" << c.height;
    }
}

// A maximised window is only unmaximised. No size check and no resize follow, even at 5000 by
// 5000.
TEST(CapWindowSize, MaximisedWindowIsRestoredWithoutASizeTest) {
    FakeWindow window;
    window.maximised = true;
    cap_window_size(window, resize(5000, 5000));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"unmaximise"}));
    EXPECT_FALSE(window.resized);
}

// When both queries fail, the window is taken as not maximised at scale 1.0. So 1601 is cut to
// 1600, and nothing else is called.
TEST(CapWindowSize, FailedQueriesCountAsNormalAtScaleOne) {
    FakeWindow window;
    window.maximised = Result<bool>(fail("no"));
    window.scale = Result<double>(fail("no"));
    cap_window_size(window, resize(1601, 1000));
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.resized, (std::pair{1600.0, 1000.0}));
}

// An event of another kind does nothing, even on a maximised, oversized window.
TEST(CapWindowSize, OtherEventsAreIgnored) {
    FakeWindow window;
    window.maximised = true;
    cap_window_size(window, WindowEvent{WindowEvent::Kind::other, 9000, 9000});
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(window.resized);
}

// Points the state file into the temporary folder. saved() builds an otherwise empty state whose
// install lies under that folder, with the flag set as asked.
class StraightToGame : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::ScopedEnv state_file{"ORVEX_LAUNCHER_STATE", dir.text() + "/launcher.json"};

    State saved(bool straight) {
        State state = State::all_empty();
        state.install = dir.text() + "/install";
        state.straightToGame = straight;
        return state;
    }
};

// Readiness needs the flag and a regular file at install/work/build/orvex. A folder there does not
// count; a symbolic link to a file does.
TEST_F(StraightToGame, NeedsTheFlagAndABuiltGame) {
    EXPECT_FALSE(straight_to_game_ready(std::nullopt));
    EXPECT_FALSE(straight_to_game_ready(saved(true)));  // not built

    std::filesystem::create_directories(dir / "install/work/build/orvex");  // a folder is no game
    EXPECT_FALSE(straight_to_game_ready(saved(true)));
    // The folder is removed so that the link can take its place.
    std::filesystem::remove(dir / "install/work/build/orvex");

    testing::write_file(dir / "elsewhere/orvex", "#!/bin/sh\n");
    std::filesystem::create_symlink(dir / "elsewhere/orvex", dir / "install/work/build/orvex");
    EXPECT_TRUE(straight_to_game_ready(saved(true)));  // a link to a file counts
    EXPECT_FALSE(straight_to_game_ready(saved(false)));
}

// The no-argument form reads the state file; a missing or malformed file gives false. Here the
// game file is install/game/orvex, a second location that also counts as built.
TEST_F(StraightToGame, ReadsTheStateFile) {
    EXPECT_FALSE(straight_to_game_ready());  // no state file
    testing::write_file(dir / "install/game/orvex", "x");
    testing::write_file(dir / "launcher.json", "{ not json");
    EXPECT_FALSE(straight_to_game_ready());
    testing::write_file(dir / "launcher.json", compact_json(to_json(saved(true))));
    EXPECT_TRUE(straight_to_game_ready());
}

struct FakeWindows : WindowLookup {
    FakeWindow main;
    bool has_main = true;
    // Answers only for the label "main", and only while has_main is set; any other label gets
    // nullptr.
    WindowOps* window(const char* label) override {
        return has_main && std::string(label) == "main" ? &main : nullptr;
    }
};

// true means going straight into the game, so nothing is shown. A missing main window is passed
// over without a call or an error.
TEST(ShowMainWindow, ShowsUnlessStraightIntoTheGame) {
    FakeWindows windows;
    show_main_window(windows, true);
    EXPECT_TRUE(windows.main.calls.empty());
    show_main_window(windows, false);
    EXPECT_EQ(windows.main.calls, (std::vector<std::string>{"show"}));
    windows.has_main = false;
    show_main_window(windows, false);  // nothing to show, nothing fails
}

}  // namespace
}  // namespace orvex
