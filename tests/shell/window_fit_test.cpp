#include "shell/window_fit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvex {

void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

void PrintTo(const WindowFit& fit, std::ostream* out) {
    PrintTo(fit.frame, out);
    *out << " least " << fit.min_width << "x" << fit.min_height << " zoom " << fit.zoom;
}

namespace {

// The launcher's own window: 1100 x 732, at least 900 x 600, at most 1600 x 1000.
constexpr WindowSizes launcher{1100, 732, 900, 600, 1600, 1000};

// What every fit keeps to: the window inside the work area and not below its
// least size, and the page with at least 900 x 600 CSS pixels to lay out in.
void expect_fits(const WindowFit& fit, const ScreenRect& workarea, double text_scale) {
    EXPECT_GE(fit.frame.x, workarea.x);
    EXPECT_GE(fit.frame.y, workarea.y);
    EXPECT_LE(fit.frame.x + fit.frame.width, workarea.x + workarea.width);
    EXPECT_LE(fit.frame.y + fit.frame.height, workarea.y + workarea.height);
    EXPECT_GE(fit.frame.width, fit.min_width);
    EXPECT_GE(fit.frame.height, fit.min_height);
    EXPECT_GE(fit.frame.width / (text_scale * fit.zoom), 900);
    EXPECT_GE(fit.frame.height / (text_scale * fit.zoom), 600);
}

TEST(FitWindow, KeepsWithinTheWorkAreaCentredAndZoomsOutWhereItIsBelowTheLeastSize) {
    struct Case {
        const char* screen;
        ScreenRect workarea;
        WindowFit fit;
    } cases[] = {
        {"full HD", {0, 0, 1920, 1080}, {{410, 174, 1100, 732}, 900, 600, 1.0}},
        {"exactly the window", {0, 0, 1100, 732}, {{0, 0, 1100, 732}, 900, 600, 1.0}},
        {"a 720 px handheld", {0, 0, 1280, 720}, {{90, 0, 1100, 720}, 900, 600, 1.0}},
        {"a 1366 x 768 laptop with a 48 px panel below", {0, 0, 1366, 720}, {{133, 0, 1100, 720}, 900, 600, 1.0}},
        {"a panel above", {0, 40, 1280, 760}, {{90, 54, 1100, 732}, 900, 600, 1.0}},
        {"1024 x 600", {0, 0, 1024, 600}, {{0, 0, 1024, 600}, 900, 600, 1.0}},
        {"exactly the least size", {0, 0, 900, 600}, {{0, 0, 900, 600}, 900, 600, 1.0}},
        // Smaller than the least size: the whole work area, the page zoomed out to 900 x 600 CSS px or more.
        {"1024 x 600 with a 48 px panel below", {0, 0, 1024, 552}, {{0, 0, 1024, 552}, 900, 552, 0.919}},
        {"800 x 480", {0, 0, 800, 480}, {{0, 0, 800, 480}, 800, 480, 0.799}},
        {"1920 x 1080 at scale 2", {0, 0, 960, 540}, {{0, 0, 960, 540}, 900, 540, 0.899}},
        {"narrow only", {0, 0, 850, 1080}, {{0, 174, 850, 732}, 850, 600, 0.944}},
        {"a panel above a small screen", {0, 30, 800, 450}, {{0, 30, 800, 450}, 800, 450, 0.749}},
        {"a second monitor to the right", {1920, 0, 1280, 800}, {{2010, 34, 1100, 732}, 900, 600, 1.0}},
        {"a second monitor with a side panel", {2000, 0, 1000, 700}, {{2000, 0, 1000, 700}, 900, 600, 1.0}},
        {"a small second monitor", {1920, 0, 800, 480}, {{1920, 0, 800, 480}, 800, 480, 0.799}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        WindowFit fit = fit_window(launcher, c.workarea, 1.0);
        EXPECT_EQ(fit, c.fit);
        expect_fits(fit, c.workarea, 1.0);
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
        // A small work area as well: the zoom is the product of both.
        {1.25, {0, 0, 1024, 552}, {0, 0, 1024, 552}, 0.735},  // 1114 x 600
        {1.5, {0, 0, 800, 480}, {0, 0, 800, 480}, 0.533},     // 1000 x 600
        {2.0, {0, 0, 800, 480}, {0, 0, 800, 480}, 0.399},     // 1002 x 601
        {1.5, {0, 0, 960, 540}, {0, 0, 960, 540}, 0.599},     // 1068 x 601
        {0.75, {0, 0, 1920, 1080}, {410, 174, 1100, 732}, 1.0},  // smaller text: the window as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text_scale);
        WindowFit fit = fit_window(launcher, c.workarea, c.text_scale);
        EXPECT_EQ(fit.frame, c.frame);
        EXPECT_DOUBLE_EQ(fit.zoom, c.zoom);
        expect_fits(fit, c.workarea, c.text_scale);
    }
}

TEST(FitWindow, AScreenThatSaysNothingChangesNothing) {
    for (double text_scale : {0.0, -1.0, 1.0}) {
        WindowFit fit = fit_window(launcher, {0, 0, 1920, 1080}, text_scale);
        EXPECT_EQ(fit.frame, (ScreenRect{410, 174, 1100, 732}));
        EXPECT_EQ(fit.zoom, 1.0);
    }
    // No monitor known: the configured size and limits, placed by the caller.
    EXPECT_EQ(fit_window(launcher, {}, 1.0), (WindowFit{{0, 0, 1100, 732}, 900, 600, 1.0}));
}

}  // namespace
}  // namespace orvex
