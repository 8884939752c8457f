/*
 * Tests how fetch_releases chooses where the release list comes from: a feed file named by
 * ORVEX_UPDATE_FEED replaces both cache and network, a cache less than an hour old answers next,
 * and otherwise the list is fetched and written back as compact {"at","releases"} JSON. Failed
 * fetches give nothing and leave the cache untouched. fresh_cached_releases and cached_releases
 * parse the cache text with and without the age limit, and release_notes_for picks a version's
 * notes from the list. The FeedFromServer tests run against a local server driven by a route file,
 * including redirects and an https server.
 */
#include "update/releases_feed.h"

#include "support/release_server.h"
#include "support/update_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::ReleaseServer;
using testing::ScopedEnv;
using testing::TempDir;
using testing::UpdateEnv;
using testing::feed_file;
using testing::read_file;
using testing::write_file;

// Seconds since the epoch, the unit of the cache's "at" field.
uint64_t now_seconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Builds cache text as {"at":<seconds>,"releases":<json>} with no spaces.
std::string cache_text(uint64_t at, const std::string& releases) {
    return "{\"at\":" + std::to_string(at) + ",\"releases\":" + releases + "}";
}

TEST(ReleasesFeed, LocalFeedFileReplacesCacheAndNetwork) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> want;  // the answer's JSON text, or none
    };
    // Any JSON value in the feed file is returned as is; an unparsable or missing file gives
    // nothing, with no fallback to the cache or the network.
    const Case cases[] = {
        {"list", "[]", "[]"},
        {"object", R"({"a":1})", R"({"a":1})"},
        {"number", "7", "7"},
        {"unparsable", "[{", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        UpdateEnv env(dir, "http://127.0.0.1:9");  // nothing listens there
        if (c.file) write_file(dir / "feed.json", *c.file);
        ScopedEnv feed("ORVEX_UPDATE_FEED", (dir / "feed.json").string());
        // A fresh cache is not used either.
        const std::string cache = cache_text(now_seconds(), "[1]");
        write_file(env.cache_path(), cache);
        const auto got = fetch_releases(false);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        EXPECT_EQ(got ? got->dump() : "", c.want.value_or("")) << c.name;
        EXPECT_EQ(read_file(env.cache_path()), cache) << c.name;
    }
}

TEST(ReleasesFeed, LocalFeedCreatesNoCache) {
    TempDir dir;
    UpdateEnv env(dir);
    write_file(dir / "feed.json", "[]");
    ScopedEnv feed("ORVEX_UPDATE_FEED", (dir / "feed.json").string());
    // Even a forced fetch reads only the local file.
    ASSERT_TRUE(fetch_releases(true).has_value());
    EXPECT_FALSE(fs::exists(env.cache_path()));
}

TEST(ReleasesFeed, CacheAge) {
    // A fixed now makes the ages exact: 3599 seconds is still fresh and 3600 is not, a date in the
    // future counts as fresh, "at" must be a non-negative number, and a missing "releases" answers
    // JSON null rather than nothing.
    const uint64_t now = 1'000'000;
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"3599 seconds old", cache_text(now - 3599, "[1]"), "[1]"},
        {"3600 seconds old", cache_text(now - 3600, "[1]"), std::nullopt},
        {"written in the future", cache_text(now + 50, "[1]"), "[1]"},
        {"at a string", R"({"at":"999999","releases":[1]})", std::nullopt},
        {"at negative", R"({"at":-1,"releases":[1]})", std::nullopt},
        {"at missing", R"({"releases":[1]})", std::nullopt},
        {"no releases", "{\"at\":" + std::to_string(now) + "}", "null"},
        {"not JSON", "{\"at\":", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = fresh_cached_releases(c.text, now);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        EXPECT_EQ(got ? got->dump() : "", c.want.value_or("")) << c.name;
    }
    // News reads the cache at any age.
    EXPECT_EQ(cached_releases(cache_text(0, "[2]"))->dump(), "[2]");
}

class FeedFromServer : public ::testing::Test {
protected:
    TempDir dir;
    TempDir root;
    // Every test of this fixture needs the build whose release address points at the local server.
    void SetUp() override { ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server"); }
    // Writes the release list where the local server serves it, plus the route file that shapes
    // its answers.
    void serve(const std::string& feed, const std::string& routes = "{}") {
        write_file(feed_file(root.path()), feed);
        write_file(root / "routes.json", routes);
    }
};

TEST_F(FeedFromServer, FetchesStoresAndKeepsTheCacheForAnHour) {
    serve(R"([{"tag_name":"v1.0.0","body":"new"}])");
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());

    const auto fetched = fetch_releases(false);
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->dump(), R"([{"tag_name":"v1.0.0","body":"new"}])");
    // ordered_json keeps the stored key order, so "at" must be written first.
    const auto stored = nlohmann::ordered_json::parse(read_file(env.cache_path()));
    EXPECT_EQ(stored.begin().key(), "at");
    EXPECT_LE(stored["at"].get<uint64_t>(), now_seconds());
    // The stored time is within a minute of now.
    EXPECT_GE(stored["at"].get<uint64_t>() + 60, now_seconds());
    EXPECT_EQ(stored["releases"].dump(), fetched->dump());
    // The cache is written compact, with no spaces or newlines.
    EXPECT_EQ(read_file(env.cache_path()).find_first_of(" \n"), std::string::npos);

    // A fresh cache answers without the network; forcing fetches and rewrites it.
    write_file(env.cache_path(), cache_text(now_seconds(), "[\"cached\"]"));
    EXPECT_EQ(fetch_releases(false)->dump(), R"(["cached"])");
    EXPECT_EQ(fetch_releases(true)->dump(), fetched->dump());
    EXPECT_EQ(nlohmann::ordered_json::parse(read_file(env.cache_path()))["releases"].dump(), fetched->dump());
}

TEST_F(FeedFromServer, FailuresAnswerNoneAndLeaveTheCache) {
    // "at" 5 is long stale, so each case must reach the server, and a failure must leave this text
    // as it was.
    const std::string stale = cache_text(5, "[\"old\"]");
    struct Case {
        const char* name;
        std::string routes;
    };
    // An error status, and an answer one byte over feed_size_cap sent without a length, both give
    // nothing.
    const Case cases[] = {
        {"error status", R"({"/repos/Quennel/ORVEXRecomp/releases": {"status": 500}})"},
        {"oversized answer without a length",
         R"({"/repos/Quennel/ORVEXRecomp/releases": {"unsized": )" + std::to_string(feed_size_cap + 1) + "}}"},
    };
    for (const auto& c : cases) {
        serve("[]", c.routes);
        ReleaseServer server(root.path());
        UpdateEnv env(dir, server.base());
        write_file(env.cache_path(), stale);
        EXPECT_FALSE(fetch_releases(false).has_value()) << c.name;
        EXPECT_EQ(read_file(env.cache_path()), stale) << c.name;
    }
    serve("not json");
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    // A body that isn't JSON gives nothing even when forced.
    EXPECT_FALSE(fetch_releases(true).has_value());
}

TEST_F(FeedFromServer, FollowsARedirectToAnotherHost) {
    TempDir other;
    write_file(other / "feed", R"(["moved"])");
    ReleaseServer elsewhere(other.path());
    // The port is the text after the last ':' of the other server's base; the redirect names
    // localhost on that port.
    const std::string port = elsewhere.base().substr(elsewhere.base().rfind(':') + 1);
    serve("[]", R"({"/repos/Quennel/ORVEXRecomp/releases": {"redirect": "http://localhost:)" + port + R"(/feed"}})");
    ReleaseServer server(root.path());
    UpdateEnv env(dir, server.base());
    const auto got = fetch_releases(true);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->dump(), R"(["moved"])");
}

TEST_F(FeedFromServer, HttpsNeverFollowsARedirectToPlainHttp) {
    TempDir tls;
    testing::make_local_certificate(tls.path());
    // CURL_CA_BUNDLE points at the new certificate so the https server is accepted.
    ScopedEnv trust("CURL_CA_BUNDLE", (tls / "cert.pem").string());
    TempDir plain_root;
    write_file(plain_root / "feed", R"(["from plain http"])");
    ReleaseServer plain(plain_root.path());

    serve(R"(["over https"])");
    ReleaseServer secure(root.path(), tls.path());
    UpdateEnv env(dir, secure.base());
    ASSERT_EQ(secure.base().substr(0, 8), "https://");
    const auto direct = fetch_releases(true);
    ASSERT_TRUE(direct.has_value()) << "the https server itself must answer";
    EXPECT_EQ(direct->dump(), R"(["over https"])");

    // The route file is rewritten while the server runs; the next request redirects to plain http,
    // and the fetch must give nothing.
    write_file(root / "routes.json",
               R"({"/repos/Quennel/ORVEXRecomp/releases": {"redirect": ")" + plain.base() + R"(/feed"}})");
    EXPECT_FALSE(fetch_releases(true).has_value());
}

TEST(ReleaseNotes, FirstMatchingReleaseThatIsNoDraftDecides) {
    using json = nlohmann::ordered_json;
    struct Case {
        const char* name;
        std::string feed;
        std::string version;
        std::optional<std::string> want;
    };
    // The first entry whose tag is exactly "v" plus the version and which isn't marked draft with
    // boolean true decides, even when its body is empty; blank bodies give nothing, bodies are
    // returned untrimmed, prereleases count, and anything but a list gives nothing.
    const Case cases[] = {
        {"draft skipped", R"([{"tag_name":"v1.2.0","draft":true,"body":"draft"},{"tag_name":"v1.2.0","body":"real"}])",
         "1.2.0", "real"},
        {"empty body decides", R"([{"tag_name":"v1.2.0","body":""},{"tag_name":"v1.2.0","body":"later"}])", "1.2.0",
         std::nullopt},
        {"blank body", R"([{"tag_name":"v1.2.0","body":" \n\t"}])", "1.2.0", std::nullopt},
        {"body untrimmed", R"([{"tag_name":"v1.2.0","body":"  notes\n"}])", "1.2.0", "  notes\n"},
        {"suffix never matches", R"([{"tag_name":"v1.2.0-beta","body":"b"},{"tag_name":"V1.2.0","body":"c"}])",
         "1.2.0", std::nullopt},
        {"prerelease counts", R"([{"tag_name":"v1.2.0","prerelease":true,"body":"pre"}])", "1.2.0", "pre"},
        {"draft not a boolean", R"([{"tag_name":"v1.2.0","draft":"true","body":"x"}])", "1.2.0", "x"},
        {"not a list", R"({"tag_name":"v1.2.0","body":"x"})", "1.2.0", std::nullopt},
        {"version text as given", R"([{"tag_name":"v01.2.0","body":"x"}])", "01.2.0", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(release_notes_for(json::parse(c.feed), c.version), c.want) << c.name;
}

}  // namespace
}  // namespace orvex
