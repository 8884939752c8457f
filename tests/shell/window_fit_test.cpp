#include "shell/window_fit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvex {

void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

void PrintTo(const WindowFit& fit, std::ostream* out) {
    PrintTo(fit.frame, out);
    *out << " zoom " << fit.zoom;
}

namespace {

// The launcher's own window: 1100 x 732, at least 900 x 600, at most 1600 x 1000.
constexpr WindowSizes launcher{1100, 732, 900, 600, 1600, 1000};

TEST(FitWindow, KeepsWithinTheWorkAreaCentredAndNeverBelowTheLeastSize) {
    struct Case {
        const char* screen;
        ScreenRect workarea;
        ScreenRect frame;
    } cases[] = {
        {"full HD", {0, 0, 1920, 1080}, {410, 174, 1100, 732}},
        {"exactly the window", {0, 0, 1100, 732}, {0, 0, 1100, 732}},
        {"a 720 px handheld", {0, 0, 1280, 720}, {90, 0, 1100, 720}},
        {"a 1366 x 768 laptop with a 48 px panel below", {0, 0, 1366, 720}, {133, 0, 1100, 720}},
        {"a panel above", {0, 40, 1280, 760}, {90, 54, 1100, 732}},
        {"1024 x 600", {0, 0, 1024, 600}, {0, 0, 1024, 600}},
        {"smaller than the least size", {0, 0, 800, 480}, {0, 0, 900, 600}},
        {"narrow only", {0, 0, 850, 1080}, {0, 174, 900, 732}},
        {"a second monitor to the right", {1920, 0, 1280, 800}, {2010, 34, 1100, 732}},
        {"a second monitor with a side panel", {2000, 0, 1000, 700}, {2000, 0, 1000, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(fit_window(launcher, c.workarea, 1.0), (WindowFit{c.frame, 1.0}));
    }
}

TEST(FitWindow, GrowsWithTheTextScaleAndZoomsOutOnlyAsFarAsTheLeastSizeNeeds) {
    struct Case {
        double text_scale;
        ScreenRect workarea;
        ScreenRect frame;
        double zoom;
    } cases[] = {
        {1.25, {0, 0, 1920, 1080}, {272, 82, 1375, 915}, 1.0},  // lays out in 1100 x 732 CSS px
        {1.5, {0, 0, 1920, 1080}, {160, 40, 1600, 1000}, 1.0},  // cut to the maximum: 1067 x 667
        {2.0, {0, 0, 1920, 1080}, {160, 40, 1600, 1000}, 0.833},  // 960 x 600
        {1.5, {0, 0, 1366, 720}, {0, 0, 1366, 720}, 0.799},       // 1139 x 600
        {1.5, {0, 0, 1024, 600}, {0, 0, 1024, 600}, 0.666},       // 1025 x 600
        {2.0, {0, 0, 800, 480}, {0, 0, 900, 600}, 0.499},         // 901 x 601
        {0.75, {0, 0, 1920, 1080}, {410, 174, 1100, 732}, 1.0},   // smaller text: the window as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text_scale);
        WindowFit fit = fit_window(launcher, c.workarea, c.text_scale);
        EXPECT_EQ(fit.frame, c.frame);
        EXPECT_DOUBLE_EQ(fit.zoom, c.zoom);
        // The page always has at least the least size to lay out in.
        EXPECT_GE(fit.frame.width / (c.text_scale * fit.zoom), 900);
        EXPECT_GE(fit.frame.height / (c.text_scale * fit.zoom), 600);
    }
}

TEST(FitWindow, AScreenThatSaysNothingChangesNothing) {
    for (double text_scale : {0.0, -1.0, 1.0}) {
        WindowFit fit = fit_window(launcher, {0, 0, 1920, 1080}, text_scale);
        EXPECT_EQ(fit.frame, (ScreenRect{410, 174, 1100, 732}));
        EXPECT_EQ(fit.zoom, 1.0);
    }
    // No monitor known: the configured size, placed by the caller.
    EXPECT_EQ(fit_window(launcher, {}, 1.0).frame, (ScreenRect{0, 0, 1100, 732}));
}

}  // namespace
}  // namespace orvex
