/*
 * Checks that report_state_change passes a window-state change to a rule hook only when the
 * maximised flag changed to true. StaleWindow always answers not maximised and records unmaximise
 * and resize calls. This lets the tests see what the hook asked of the window, and whether the
 * window the hook was given answers maximised anyway.
 */
#include "shell/window_state.h"

#include "main/window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

// A window that still says what it was before the change, as GTK's own flag
// does while the change's handlers run.
struct StaleWindow : WindowOps {
    std::vector<std::string> calls;
    // Always false, as before the change, so any true the hook sees comes from report_state_change
    // and not from this window.
    Result<bool> is_maximised() override { return false; }
    Status unmaximise() override {
        calls.push_back("unmaximise");
        return {};
    }
    Result<double> scale_factor() override { return 1.0; }
    Status set_inner_size(double, double) override {
        calls.push_back("resize");
        return {};
    }
    Status show() override { return {}; }
};

TEST(WindowState, JustMaximisedWindowIsUnmaximisedByTheRules) {
    StaleWindow window;
    // Given a just-maximised window, cap_window_size unmaximises it and asks for no resize.
    report_state_change(window, {true, true, 1100, 732}, cap_window_size);
    EXPECT_EQ(window.calls, std::vector<std::string>{"unmaximise"});
}

TEST(WindowState, OnlyAChangeToMaximisedReachesTheRules) {
    struct Case {
        WindowStateChange change;
        bool reported;
    } cases[] = {
        {{true, true, 1100, 732}, true},
        {{true, false, 1100, 732}, false},  // un-maximised
        {{false, true, 1100, 732}, false},  // maximised before, another flag changed
        {{false, false, 1100, 732}, false},
    };
    for (const auto& c : cases) {
        StaleWindow window;
        std::vector<WindowEvent> seen;
        std::vector<bool> maximised;
        report_state_change(window, c.change, [&](WindowOps& shown, const WindowEvent& event) {
            seen.push_back(event);
            auto answer = shown.is_maximised();
            maximised.push_back(answer.ok() && *answer);
        });
        ASSERT_EQ(seen.size(), c.reported ? 1u : 0u) << c.change.maximised_changed << c.change.maximised;
        if (!c.reported) continue;
        // The reported event is a resize carrying the change's size unchanged.
        EXPECT_EQ(seen[0].kind, WindowEvent::Kind::resized);
        EXPECT_EQ(seen[0].width, 1100u);
        EXPECT_EQ(seen[0].height, 732u);
        EXPECT_TRUE(maximised[0]);
    }
    StaleWindow window;
    report_state_change(window, {true, true, 1, 1}, nullptr);  // no hook: nothing
}

}  // namespace
}  // namespace orvex
