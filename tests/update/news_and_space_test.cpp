/*
 * Tests game_news and disk_space. game_news answers the version of the newest installed game code
 * with its notes.md, falls back to the release notes in the cached feed of any age when the notes
 * are blank or missing, and gives nothing when there is no resource game code. disk_space measures
 * the nearest folder that exists along an absolute path and reports its free bytes and drive, and
 * it refuses relative or empty paths.
 */
#include "update/disk_space.h"
#include "update/game_news.h"

#include "system/system_services.h"
#include "support/update_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::UpdateEnv;
using testing::write_file;

using News = std::optional<std::pair<std::string, std::string>>;

TEST(GameNews, LocalNotesThenTheCachedFeed) {
    const std::string cache = R"({"at":0,"releases":[{"tag_name":"v1.5.0","body":"from the feed"}]})";
    // A list nested 100,000 levels deep, used to check that such a cache simply yields no news.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* name;
        bool resource_code;
        std::optional<std::string> notes;  // notes.md of the installed 1.5.0
        std::optional<std::string> cache;  // releases.json, however old
        News want;
    };
    // Every case shares a cache dated at 0, far older than an hour, and the blank-notes case still
    // reads it.
    const Case cases[] = {
        {"no resource game code", false, "local", cache, std::nullopt},
        {"local notes", true, "local\n", cache, News{{"1.5.0", "local\n"}}},
        {"blank notes: an hour-old cache", true, " \n", cache, News{{"1.5.0", "from the feed"}}},
        {"no notes file and no cache", true, std::nullopt, std::nullopt, std::nullopt},
        {"unparsable cache", true, std::nullopt, "{", std::nullopt},
        {"cache without the version", true, std::nullopt, R"({"at":0,"releases":[]})", std::nullopt},
        {"cache nested 100,000 levels deep", true, std::nullopt, R"({"at":0,"releases":)" + deep + "}", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        UpdateEnv env(dir);
        // The resource code says 1.3.0 but the install holds 1.5.0, and the expected news names
        // 1.5.0, the installed one.
        write_file(dir / "src/release.toml", "version = \"1.3.0\"\n");
        write_file(dir / "install/builder/game/1.5.0/release.toml", "version = \"1.5.0\"\n");
        if (c.notes) write_file(dir / "install/builder/game/1.5.0/notes.md", *c.notes);
        if (c.cache) write_file(env.cache_path(), *c.cache);
        const auto src = c.resource_code ? std::optional((dir / "src").string()) : std::nullopt;
        EXPECT_EQ(game_news(src, (dir / "install").string()), c.want) << c.name;
    }
}

TEST(DiskSpace, NearestExistingFolder) {
    TempDir dir;
    const auto space = disk_space((dir / "not/yet/made").string());
    ASSERT_TRUE(space.has_value());
    // The test expects the temporary folder to be measured on the drive mounted at "/".
    EXPECT_EQ(space->drive, "/");
    // "not/yet/made" doesn't exist, so the measurement falls back to the temporary folder itself.
    EXPECT_EQ(nearest_existing((dir / "not/yet/made").string()), dir.text());
    EXPECT_GT(space->free, 0u);
    // The JSON keeps free before drive and has no spaces.
    EXPECT_EQ(to_json(*space).dump(), R"({"free":)" + std::to_string(space->free) + R"(,"drive":"/"})");

    EXPECT_FALSE(disk_space("").has_value());
    // A path with no existing part gives no answer.
    EXPECT_FALSE(disk_space("no-such-first-part/x").has_value());
    {
        // With PATH holding only the empty temporary folder, the measurement gives no answer.
        ScopedEnv no_df("PATH", dir.text());
        EXPECT_FALSE(disk_space(dir.text()).has_value());
    }
    // A relative path would be measured from wherever the launcher was started.
    const fs::path before = fs::current_path();
    fs::create_directories(dir / "here/sub");
    // Even with the working directory where "here/sub" exists, a relative path is refused; the
    // directory is restored before the check, so a failed expectation doesn't leave it changed.
    fs::current_path(dir.path());
    const auto relative = disk_space("here/sub/missing");
    fs::current_path(before);
    EXPECT_FALSE(relative.has_value());
}

}  // namespace
}  // namespace orvex
