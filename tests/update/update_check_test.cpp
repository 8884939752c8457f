/*
 * Tests check_for_updates end to end. Each case writes a release feed and a resource folder,
 * holding release.toml and optional notes, into a temporary directory, and points
 * ORVEX_UPDATE_FEED at the feed. The returned UpdateInfo is then compared with table cases.
 * Helpers build feed entries with tag_name, body and assets, where each asset carries a name,
 * digest, download URL and size. Separate tests cover game and rebuild offers, launcher offers,
 * JSON nested too deeply to read (using a local release server), and the JSON shape of the reply.
 */
#include "update/update_check.h"

#include "support/update_env.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace orvex {
namespace {

using json = nlohmann::ordered_json;
using testing::ReleaseServer;
using testing::ScopedEnv;
using testing::TempDir;
using testing::UpdateEnv;
using testing::write_file;

// Sixty-four hex characters, the length of a SHA-256 digest; the "63 characters after the prefix"
// case shows that one fewer means no offer.
const std::string digest(64, 'a');

json asset(const std::string& name, const std::string& digest_text, const std::string& url = "https://dl/x") {
    return {{"name", name}, {"digest", digest_text}, {"browser_download_url", url}, {"size", 10}};
}

// The tag is "v" plus the version, and the single asset's name embeds the same version. For
// example, "1.4.0" gives tag "v1.4.0" and asset "orvexrecomp-game-1.4.0.zip" with digest "sha256:"
// followed by 64 'a's.
json game_release(const std::string& version, json extra = json::object()) {
    json release = {{"tag_name", "v" + version},
                    {"body", "notes " + version},
                    {"assets", json::array({asset("orvexrecomp-game-" + version + ".zip", "sha256:" + digest)})}};
    // update overwrites top-level keys, so passing {"assets", ...} replaces the default asset list
    // rather than adding to it, while {"draft", true} simply adds a flag.
    release.update(extra);
    return release;
}

// Launcher tags use the "launcher-v" prefix, and html_url is what LauncherOffers expects back as
// the offer's page. With the default empty asset list, the offer has no URL or digest.
json launcher_release(const std::string& version, json assets = json::array()) {
    return {{"tag_name", "launcher-v" + version}, {"html_url", "https://page/" + version}, {"body", "launcher notes"},
            {"assets", assets}};
}

// The defaults describe local code at 1.3.0, newer than the built game at 1.2.0, with an empty
// feed; each case overrides only the fields it varies.
struct Scenario {
    std::optional<std::string> local = "1.3.0";  // the resource game code's version; none: no resource folder
    std::optional<std::string> local_notes;
    std::string built = "Orvexia 4 Recomp 1.2.0";
    std::optional<json> feed = json::array();     // none: no feed to be had
};

// The feed variable is set even when no file is written, so an absent feed means a path to a
// missing file, which the offline case expects to report as offline.
UpdateInfo run(const Scenario& scenario) {
    TempDir dir;
    UpdateEnv env(dir);
    if (scenario.feed) write_file(dir / "feed.json", scenario.feed->dump());
    ScopedEnv feed("ORVEX_UPDATE_FEED", (dir / "feed.json").string());
    std::optional<std::string> src;
    if (scenario.local) {
        write_file(dir / "src/release.toml", "version = \"" + *scenario.local + "\"\n");
        if (scenario.local_notes) write_file(dir / "src/notes.md", *scenario.local_notes);
        src = (dir / "src").string();
    }
    return check_for_updates(src, (dir / "install").string(), scenario.built, false);
}

// Reduces the game offer to its version so cases can compare it with a plain optional string.
std::optional<std::string> game_version(const UpdateInfo& info) {
    return info.game ? std::optional(info.game->version) : std::nullopt;
}

TEST(UpdateCheck, RebuildAndGameOffers) {
    struct Case {
        const char* name;
        Scenario scenario;
        std::optional<std::string> game;
        std::optional<std::string> rebuild;
        std::string rebuild_notes;
        bool offline = false;
    };
    // Reading the cases: blank-only local notes fall back to the feed body for the same version
    // ("notes 1.3.0"). A feed release newer than the local code becomes a game offer and drops the
    // rebuild. A digest is accepted both bare and with a doubled "sha256:" prefix, so 1.5.0 wins
    // there.
    const Case cases[] = {
        {"local code newer than the built game", {"1.3.0", "local notes\n"}, std::nullopt, "1.3.0", "local notes\n"},
        {"blank local notes: the feed's", {"1.3.0", " \n", "Orvexia 4 Recomp 1.2.0", json::array({game_release("1.3.0")})},
         std::nullopt, "1.3.0", "notes 1.3.0"},
        {"nothing built yet", {"1.3.0", std::nullopt, "", json::array({game_release("1.4.0")})}, "1.4.0", std::nullopt, ""},
        {"a newer download replaces the rebuild",
         {"1.3.0", "local", "Orvexia 4 Recomp 1.2.0", json::array({game_release("1.4.0")})}, "1.4.0", std::nullopt, ""},
        {"not newer than the local code", {"1.3.0", std::nullopt, "", json::array({game_release("1.3.0")})},
         std::nullopt, std::nullopt, ""},
        {"offline keeps the rebuild", {"1.3.0", "n", "Orvexia 4 Recomp 1.2.0", std::nullopt}, std::nullopt, "1.3.0", "n",
         true},
        {"no resource game code: no game offer", {std::nullopt, std::nullopt, "", json::array({game_release("9.0.0")})},
         std::nullopt, std::nullopt, ""},
        {"drafts and pre-releases never offer",
         {"1.3.0", std::nullopt, "",
          json::array({game_release("1.5.0", {{"draft", true}}), game_release("1.6.0", {{"prerelease", true}})})},
         std::nullopt, std::nullopt, ""},
        {"a later higher version wins",
         {"1.3.0", std::nullopt, "", json::array({game_release("1.4.0"), game_release("1.5.0")})}, "1.5.0",
         std::nullopt, ""},
        {"digest without prefix or with a repeated one",
         {"1.3.0", std::nullopt, "",
          json::array({game_release("1.4.0", {{"assets", json::array({asset("orvexrecomp-game-1.4.0.zip", digest)})}}),
                       game_release("1.5.0", {{"assets", json::array({asset("orvexrecomp-game-1.5.0.zip",
                                                                            "sha256:sha256:" + digest)})}})})},
         "1.5.0", std::nullopt, ""},
        {"63 characters after the prefix",
         {"1.3.0", std::nullopt, "",
          json::array({game_release("1.4.0", {{"assets", json::array({asset("orvexrecomp-game-1.4.0.zip",
                                                                             "sha256:" + digest.substr(1))})}})})},
         std::nullopt, std::nullopt, ""},
        {"only the first asset of the name counts",
         {"1.3.0", std::nullopt, "",
          json::array({game_release("1.4.0", {{"assets", json::array({asset("orvexrecomp-game-1.4.0.zip", "bad"),
                                                                        asset("orvexrecomp-game-1.4.0.zip", digest)})}})})},
         std::nullopt, std::nullopt, ""},
        {"a feed that is no list", {"1.3.0", std::nullopt, "", json{{"tag_name", "v9.0.0"}}}, std::nullopt,
         std::nullopt, ""},
    };
    // Each run gets its own temporary directory and environment, so no case sees files or a feed
    // left by another.
    for (const auto& c : cases) {
        const UpdateInfo info = run(c.scenario);
        EXPECT_EQ(game_version(info), c.game) << c.name;
        EXPECT_EQ(info.rebuild, c.rebuild) << c.name;
        EXPECT_EQ(info.rebuild_notes, c.rebuild_notes) << c.name;
        EXPECT_EQ(info.offline, c.offline) << c.name;
    }
}

// Both entries are 1.4.0; the expected URL "first" shows that a later entry replaces an earlier
// one only when its version is strictly higher.
TEST(UpdateCheck, TwoReleasesOfOneVersionTheEarlierWins) {
    Scenario scenario;
    scenario.built = "";
    scenario.feed = json::array(
        {game_release("1.4.0", {{"assets", json::array({asset("orvexrecomp-game-1.4.0.zip", digest, "first")})}}),
         game_release("1.4.0", {{"assets", json::array({asset("orvexrecomp-game-1.4.0.zip", digest, "second")})}})});
    const UpdateInfo info = run(scenario);
    ASSERT_TRUE(info.game.has_value());
    EXPECT_EQ(info.game->url, "first");
}

TEST(UpdateCheck, LauncherOffers) {
    // Uppercase hex, used to show the launcher digest is returned lower-cased as 64 'a's.
    const std::string upper(64, 'A');
    struct Case {
        const char* name;
        json feed;
        std::optional<std::string> version;
        std::string url;
        std::string sha256;
    };
    // Version tests fix this launcher at 1.6.2, so 1.6.2 is not newer and 1.7.0 is. A setup digest
    // without "sha256:" keeps the offer but leaves its URL and digest empty.
    const Case cases[] = {
        {"not newer than this launcher", json::array({launcher_release("1.6.2")}), std::nullopt, "", ""},
        {"no setup asset", json::array({launcher_release("1.7.0")}), "1.7.0", "", ""},
        {"setup asset, digest lower-cased",
         json::array({launcher_release("1.7.0", json::array({asset("ORVEX-Recomp-Launcher-1.7.0-setup.exe",
                                                                    "sha256:" + upper, "https://setup")}))}),
         "1.7.0", "https://setup", std::string(64, 'a')},
        {"setup digest without its prefix",
         json::array({launcher_release("1.7.0", json::array({asset("ORVEX-Recomp-Launcher-1.7.0-setup.exe", upper)}))}),
         "1.7.0", "", ""},
        {"garbage after launcher-v", json::array({json{{"tag_name", "launcher-vnext"}}}), std::nullopt, "", ""},
        {"a later older release does not replace",
         json::array({launcher_release("1.8.0"), launcher_release("1.7.0")}), "1.8.0", "", ""},
    };
    for (const auto& c : cases) {
        Scenario scenario;
        scenario.local = std::nullopt;  // the override alone allows launcher offers
        scenario.feed = c.feed;
        const UpdateInfo info = run(scenario);
        // ASSERT ends the test if presence differs, because the lines below dereference the offer.
        ASSERT_EQ(info.launcher.has_value(), c.version.has_value()) << c.name;
        if (!info.launcher) continue;
        EXPECT_EQ(info.launcher->version, *c.version) << c.name;
        EXPECT_EQ(info.launcher->url, c.url) << c.name;
        EXPECT_EQ(info.launcher->sha256, c.sha256) << c.name;
        EXPECT_EQ(info.launcher->page, "https://page/" + *c.version) << c.name;
        EXPECT_TRUE(info.launcher->portable) << c.name;
    }
}

// A ReleaseServer serves the routes in root. Each case delivers the same 200,000-character nested
// array through a different channel: the service, the local feed file, or a cached releases.json.
TEST(UpdateCheck, FeedsNestedTooDeepAreNoFeed) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    // 100,000 opening brackets then 100,000 closing ones, which is well-formed JSON; the cases
    // expect it to be treated as no feed at all.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The cache is stamped with the current time so it counts as fresh; that case still expects
    // the service's "[]" to be used instead, so offline stays false.
    const std::string deep_cache = R"({"at":)" + std::to_string(std::time(nullptr)) + R"(,"releases":)" + deep + "}";
    struct Case {
        const char* name;
        const char* routes;            // the service's answer to the feed request
        std::optional<std::string> local;  // ORVEX_UPDATE_FEED's file
        std::optional<std::string> cache;  // releases.json, fetched now
        bool offline;
    };
    const Case cases[] = {
        {"the service answers 100,000 levels", R"({"/repos/Quennel/ORVEXRecomp/releases": {"nested": 100000}})",
         std::nullopt, std::nullopt, true},
        {"the local feed file", "{}", deep, std::nullopt, true},
        {"a fresh cache is not read: the service answers", "{}", std::nullopt, deep_cache, false},
    };
    for (const auto& c : cases) {
        TempDir root, dir;
        // The service's normal release list is empty, so no case can produce a game offer from it.
        write_file(testing::feed_file(root.path()), "[]");
        write_file(root / "routes.json", c.routes);
        ReleaseServer server(root.path());
        UpdateEnv env(dir, server.base());
        if (c.cache) write_file(env.cache_path(), *c.cache);
        if (c.local) write_file(dir / "feed.json", *c.local);
        ScopedEnv feed("ORVEX_UPDATE_FEED", c.local ? std::optional((dir / "feed.json").string()) : std::nullopt);
        write_file(dir / "src/release.toml", "version = \"1.3.0\"\n");
        const UpdateInfo info = check_for_updates((dir / "src").string(), (dir / "install").string(), "", false);
        EXPECT_EQ(info.offline, c.offline) << c.name;
        EXPECT_FALSE(info.game.has_value()) << c.name;
        // The nested answer never becomes the cache.
        if (!c.cache && !c.local) {
            EXPECT_FALSE(std::filesystem::exists(env.cache_path())) << c.name;
        }
    }
}

// An empty UpdateInfo serialises with null offers, empty notes and offline false, in the fixed key
// order game, launcher, rebuild, rebuild_notes, offline.
TEST(UpdateCheck, ReplyShape) {
    UpdateInfo info;
    EXPECT_EQ(to_json(info).dump(),
              R"({"game":null,"launcher":null,"rebuild":null,"rebuild_notes":"","offline":false})");
    // The aggregate fields map positionally to version, url, sha256, size and notes, as the second
    // expected string shows.
    info.game = GameOffer{"1.4.0", "u", "d", 5, "n"};
    info.launcher = LauncherOffer{"1.7.0", "p", "n", "u", "d", 3, true};
    info.rebuild = "1.3.0";
    EXPECT_EQ(to_json(info).dump(),
              R"({"game":{"version":"1.4.0","url":"u","sha256":"d","size":5,"notes":"n"},)"
              R"("launcher":{"version":"1.7.0","page":"p","notes":"n","url":"u","sha256":"d","size":3,"portable":true},)"
              R"("rebuild":"1.3.0","rebuild_notes":"","offline":false})");
}

}  // namespace
}  // namespace orvex
