#pragma once
// What the page can offer the player: newer game code from the releases feed, a
// newer launcher, or a rebuild because the local game code is newer than the
// built game. The check never fails; a problem only means fewer offers.
#include "update/releases_feed.h"
#include "update/version.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvex {

struct GameOffer {
    std::string version;
    std::string url;
    std::string sha256;
    uint64_t size = 0;
    std::string notes;
};

struct LauncherOffer {
    std::string version;
    std::string page;
    std::string notes;
    std::string url;
    std::string sha256;
    uint64_t size = 0;
    bool portable = false;
};

struct UpdateInfo {
    std::optional<GameOffer> game;
    std::optional<LauncherOffer> launcher;
    std::optional<std::string> rebuild;
    std::string rebuild_notes;
    bool offline = false;
};

nlohmann::ordered_json to_json(const UpdateInfo& info);

struct LauncherAsset {
    std::string url;
    std::string sha256;  // lower case
    uint64_t size = 0;
};

// The file names of a release's assets.
std::string game_asset_name(const Version& version);
std::string launcher_setup_name(const Version& version);

// Whether `asset` is an object whose `name` is exactly `name`.
bool asset_named(const FeedJson& asset, std::string_view name);

// The setup asset of a launcher release, when it has a usable one.
std::optional<LauncherAsset> launcher_asset(const FeedJson& release, const Version& version);

// The offers for the install folder, the built game's version text and the
// resource game code (none: no game offer and no rebuild). `fresh` bypasses the
// feed's cache.
UpdateInfo check_for_updates(const std::optional<std::string>& resource_src, const std::string& install,
                             const std::string& built, bool fresh);

}  // namespace orvex
