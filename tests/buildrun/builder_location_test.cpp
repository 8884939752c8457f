/*
 * Tests where the build takes its tools from. Bundled game code counts only when
 * builder/src/release.toml is in the resources. Newer game code in the install takes src's place
 * while the tools stay in the resources. A run with no resource folder has no tools.
 */
#include "buildrun/builder_location.h"

#include "support/fake_app.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::FakeApp;
using testing::TempDir;
using testing::write_file;

TEST(BuilderLocation, BuilderCountsOnlyWithSrc) {
    TempDir dir;
    FakeApp app;
    app.resources = dir.text();
    EXPECT_FALSE(builder_bundled(app));
    write_file(dir / "builder/tools/hactool", "");
    // A tools folder alone doesn't count as bundled.
    EXPECT_FALSE(builder_bundled(app));
    EXPECT_EQ(builder_src_dir(app), std::nullopt);
    write_file(dir / "builder/src/release.toml", "version = \"1.3.0\"\n");
    EXPECT_TRUE(builder_bundled(app));
    EXPECT_EQ(builder_src_dir(app), dir / "builder/src");
}

TEST(BuilderLocation, NewerInstalledCodeKeepsResourceTools) {
    TempDir dir;
    FakeApp app;
    app.resources = dir / "res";
    write_file(dir / "res/builder/src/release.toml", "version = \"1.3.0\"\n");
    write_file(dir / "install/builder/game/1.4.0/release.toml", "version = \"1.4.0\"\n");

    // The installed 1.4.0 game code is newer than the bundled 1.3.0, so it is chosen.
    const auto tools = builder_location(app, dir / "install");
    EXPECT_EQ(tools.python, "python3");
    EXPECT_EQ(tools.src, dir / "install/builder/game/1.4.0");
    EXPECT_EQ(tools.tools, dir / "res/builder/tools");  // given whether or not it exists

    // An install with no game code falls back to the resources' src.
    const auto plain = builder_location(app, dir / "elsewhere");
    EXPECT_EQ(plain.src, dir / "res/builder/src");
}

TEST(BuilderLocation, DevelopmentRunHasNoTools) {
    FakeApp app;  // no resource folder
    const auto tools = builder_location(app, "/nowhere");
    EXPECT_EQ(tools.tools, std::nullopt);
#ifdef ORVEX_TEST_BUILD
    // Test builds use the fixtures' game_code folder by its canonical path.
    EXPECT_EQ(tools.src, std::filesystem::canonical(ORVEX_FIXTURES_DIR "/game_code").string());
#else
    EXPECT_FALSE(tools.src.empty());
#endif
}

}  // namespace
}  // namespace orvex
