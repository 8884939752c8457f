#pragma once
// The releases feed: the list of releases the project publishes, each with its
// tag, notes and downloadable assets. Fetched with curl, kept for an hour in
// releases.json in the data folder, or replaced by a local file for testing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

using FeedJson = nlohmann::ordered_json;

// The launcher reads no more of the service's answer than this.
inline constexpr uint64_t feed_size_cap = 4ull << 20;
// releases.json: a feed within that cap and its time.
inline constexpr uint64_t releases_cache_cap = feed_size_cap + 4096;
// A cached feed is used while it is younger than this many seconds.
inline constexpr uint64_t feed_cache_seconds = 3600;

// ORVEX_UPDATE_FEED: the local feed file, when set and valid UTF-8.
std::optional<std::string> update_feed_override();

// The feed: the local override, else the cache when younger than an hour and
// `force` is false, else the service (the answer then replaces the cache).
// None when no feed could be had.
std::optional<FeedJson> fetch_releases(bool force);

// The `releases` of a cache file's text when it was fetched less than an hour
// before `now` (JSON null when the file holds none); none when the text does not
// parse or is too old.
std::optional<FeedJson> fresh_cached_releases(std::string_view cache_text, uint64_t now);

// The `releases` of a cache file's text at any age; none when it does not parse.
std::optional<FeedJson> cached_releases(std::string_view cache_text);

// The notes of game-code release v`version`: the first such release that is not
// a draft decides; none when its body is missing or blank.
std::optional<std::string> release_notes_for(const FeedJson& feed, std::string_view version);

}  // namespace orvex
