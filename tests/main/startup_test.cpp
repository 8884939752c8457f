/*
 * Tests the launcher's start-up helpers: the system word passed to the page, the window setup
 * built on a large-stack thread, window-size parsing, and the window-size and automation
 * overrides. The #ifdef ORVEX_TEST_BUILD branches state both outcomes in one file, and which one
 * is checked depends on how the file is compiled.
 */
#include "main/startup.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace orvex {
namespace {

TEST(Startup, SystemWord) {
    struct Case {
        const char* value;
        const char* word;
    } cases[] = {
        {nullptr, "linux"},     {"", "linux"},          {"WINDOWS", "linux"}, {"Windows", "linux"},
        {"windows ", "linux"},  {" windows", "linux"},  {"\xff", "linux"},    {"linux", "linux"},
        {"windows", "windows"},
    };
    // Only the exact text "windows" gives "windows"; null, case variants, padding and invalid
    // bytes all fall back to "linux".
    for (const auto& c : cases) EXPECT_EQ(system_word(c.value), c.word) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(os_init_script("windows"), "window.__ORVEX_OS = 'windows';");
}

// The stack size is read inside the callback, from the thread that runs it. pthread_getattr_np is
// a glibc extension, so this test is Linux-only. 8388608 is 8 × 1024 × 1024, and the check allows
// any larger stack.
TEST(Startup, ContextIsBuiltOnAnEightMebibyteStack) {
    size_t stack = 0;
    auto config = build_on_large_stack([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        // "script" must come back as the only init script, and false as automation.
        return launcher_config("script", false);
    });
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_GE(stack, size_t{8388608});

    const WindowConfig& window = config->window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Orvexia 4 Recomp");
    EXPECT_EQ(window.page, "index.html");
    EXPECT_EQ(std::tie(window.width, window.height), std::tuple(1100, 732));
    EXPECT_EQ(std::tie(window.min_width, window.min_height), std::tuple(900, 600));
    EXPECT_EQ(std::tie(window.max_width, window.max_height), std::tuple(1600, 1000));
    EXPECT_FALSE(window.decorated);
    EXPECT_FALSE(window.resizable);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(window.icon_rgba.size(), 4096u);
    EXPECT_EQ(config->version, "1.6.2");
    EXPECT_EQ(config->init_scripts, (std::vector<std::string>{"script"}));
    EXPECT_FALSE(config->automation);
}

TEST(Startup, FailureInsideTheContextThread) {
    // An exception thrown in the callback becomes an error result with a fixed message, not the
    // exception's own text.
    auto config = build_on_large_stack([]() -> ShellConfig { throw std::runtime_error("broken"); });
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error(), "the generated application context failed during its creation");
}

TEST(Startup, WindowSizeText) {
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {"900x600", std::pair{900, 600}}, {"1600x1000", std::pair{1600, 1000}}, {"900X600", std::nullopt},
        {"900x", std::nullopt},           {"x600", std::nullopt},               {" 900x600", std::nullopt},
        {"900x600 ", std::nullopt},       {"0x600", std::nullopt},              {"-900x600", std::nullopt},
        {"900x600x1", std::nullopt},      {"", std::nullopt},
    };
    // Only `<width>x<height>` with a lowercase x, positive numbers and no spaces or extra parts is
    // accepted; a zero width fails.
    for (const auto& c : cases) EXPECT_EQ(parse_window_size(c.text), c.size) << c.text;
}

TEST(Startup, TestWindowSizeOnlyInATestBuildAndWithinTheLimits) {
    // Each call sets or clears the variable, builds a fresh default window and applies the
    // override to it.
    auto window_for = [](std::optional<std::string> size) {
        testing::ScopedEnv env("ORVEX_TEST_WINDOW_SIZE", size);
        WindowConfig window = launcher_config("script", false).window;
        apply_test_window_size(window);
        return std::pair{window.width, window.height};
    };
    EXPECT_EQ(window_for(std::nullopt), std::pair(1100, 732));
    EXPECT_EQ(window_for("wide"), std::pair(1100, 732));
#ifdef ORVEX_TEST_BUILD
    EXPECT_EQ(window_for("900x600"), std::pair(900, 600));
    // Out-of-range sizes are clamped to the configured limits: a width of 300 rises to the 900
    // minimum and a height of 5000 falls to the 1000 maximum.
    EXPECT_EQ(window_for("300x5000"), std::pair(900, 1000));
#else
    EXPECT_EQ(window_for("900x600"), std::pair(1100, 732));
#endif
}

TEST(Startup, AutomationOnlyOnRequestInATestBuild) {
    {
        testing::ScopedEnv off("ORVEX_AUTOMATION", std::nullopt);
        EXPECT_FALSE(automation_requested());
    }
    testing::ScopedEnv on("ORVEX_AUTOMATION", "1");
#ifdef ORVEX_TEST_BUILD
    EXPECT_TRUE(automation_requested());
#else
    EXPECT_FALSE(automation_requested());
#endif
}

}  // namespace
}  // namespace orvex
