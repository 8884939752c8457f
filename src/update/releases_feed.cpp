/*
 * Gets the releases feed from one of three places in turn. First comes a local file named by
 * ORVEX_UPDATE_FEED, then a cache file holding the feed with the Unix time it was stored, then the
 * release service over curl. A service answer that parses is written back as the cache; an
 * override file is neither cached nor wrapped. The cache is read either only while fresh or at any
 * age, and release_notes_for pulls one release's notes out of a parsed feed.
 */
#include "update/releases_feed.h"

#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/links.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/state_files.h"
#include "update/curl_transfer.h"

#include <chrono>

namespace orvex {

namespace {

std::optional<FeedJson> parse_feed(std::string_view text) { return parse_json<FeedJson>(text); }

uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives 0 rather than a wrapped huge number.
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

FeedJson releases_of(const FeedJson& cache) {
    // A cache without a releases key yields JSON null, not a missing value.
    if (!cache.is_object() || !cache.contains("releases")) return nullptr;
    return cache["releases"];
}

std::optional<FeedJson> fetch_from_service() {
    Transfer request;
    request.url = release_api_base() + "/repos/Quennel/ORVEXRecomp/releases?per_page=30";
    request.max_seconds = 10;
    request.headers = {"Accept: application/vnd.github+json", "User-Agent: ORVEX-Recomp-Launcher"};
    request.show_errors = false;
    const auto answer = fetch_with_curl(request, release_api_base(), feed_size_cap);
    if (!answer) return std::nullopt;
    return parse_feed(*answer);
}

void store_cache(const FeedJson& releases) {
    const std::string path = releases_cache_path();
    // When the data folder can't be made, the cache is not written. A failed write is ignored too,
    // and the next check simply fetches again.
    if (const auto folder = parent_path(path); folder && !create_folders(*folder)) return;
    FeedJson cache = FeedJson::object();
    cache["at"] = unix_now();
    cache["releases"] = releases;
    (void)write_file_atomically(path, cache.dump());
}

}  // namespace

std::optional<std::string> update_feed_override() { return env_text("ORVEX_UPDATE_FEED"); }

std::optional<FeedJson> fresh_cached_releases(std::string_view cache_text, uint64_t now) {
    const auto cache = parse_feed(cache_text);
    if (!cache) return std::nullopt;
    // A cache without a valid at counts as now seconds old, which is stale, and a time in the
    // future counts as age 0. For example, at 1000 and now 2000 give age 1000, below 3600, so the
    // cache is used.
    uint64_t age = now;
    if (cache->is_object() && cache->contains("at") && (*cache)["at"].is_number_unsigned()) {
        const uint64_t at = (*cache)["at"].get<uint64_t>();
        age = at > now ? 0 : now - at;
    }
    if (age >= feed_cache_seconds) return std::nullopt;
    return releases_of(*cache);
}

std::optional<FeedJson> cached_releases(std::string_view cache_text) {
    const auto cache = parse_feed(cache_text);
    if (!cache) return std::nullopt;
    return releases_of(*cache);
}

std::optional<FeedJson> fetch_releases(bool force) {
    if (const auto local = update_feed_override()) {
        const auto text = read_file(*local, feed_size_cap);
        if (!text) return std::nullopt;
        // The override file is parsed as the feed itself, not as a cache with at and releases.
        return parse_feed(*text);
    }
    if (!force) {
        if (const auto text = read_file(releases_cache_path(), releases_cache_cap))
            if (auto releases = fresh_cached_releases(*text, unix_now())) return releases;
    }
    auto fetched = fetch_from_service();
    if (fetched) store_cache(*fetched);
    return fetched;
}

std::optional<std::string> release_notes_for(const FeedJson& feed, std::string_view version) {
    if (!feed.is_array()) return std::nullopt;
    const std::string tag = "v" + std::string(version);
    for (const auto& release : feed) {
        if (!release.is_object()) continue;
        const auto name = release.find("tag_name");
        if (name == release.end() || !name->is_string() || name->get_ref<const std::string&>() != tag) continue;
        const auto draft = release.find("draft");
        // The first non-draft release with the tag decides: a blank body there yields none rather
        // than a later release's notes.
        if (draft != release.end() && draft->is_boolean() && draft->get<bool>()) continue;
        const auto body = release.find("body");
        if (body == release.end() || !body->is_string() || trim(body->get_ref<const std::string&>()).empty())
            return std::nullopt;
        return body->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace orvex
