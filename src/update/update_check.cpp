/*
 * Builds the update report: whether the local game code is newer than the last build, and the
 * newest game and launcher releases in the feed that beat what is installed. check_for_updates
 * reads the local game code first, so a rebuild offer survives when no feed can be had and the
 * reply is marked offline. Otherwise consider walks each release, keeping the highest-versioned
 * game and launcher candidates, and to_json turns the result into the page's reply.
 */
#include "update/update_check.h"

#include "common/file_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "system/system_services.h"
#include "update/game_code.h"

namespace orvex {

namespace {

using json = nlohmann::ordered_json;

// A key's text, or "" when it is missing or not a string.
std::string text_of(const FeedJson& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : "";
}

uint64_t size_of(const FeedJson& asset) {
    const auto value = asset.find("size");
    return value != asset.end() && value->is_number_unsigned() ? value->get<uint64_t>() : 0;
}

bool flag_set(const FeedJson& release, const char* key) {
    const auto value = release.find(key);
    return value != release.end() && value->is_boolean() && value->get<bool>();
}

const FeedJson* first_asset_named(const FeedJson& release, std::string_view name) {
    const auto assets = release.find("assets");
    if (assets == release.end() || !assets->is_array()) return nullptr;
    for (const auto& asset : *assets)
        if (asset_named(asset, name)) return &asset;
    return nullptr;
}

// A game release counts only with an asset named after its version whose digest, stripped of any
// number of leading "sha256:" prefixes, is 64 characters; its letter case is kept as the feed
// gives it.
std::optional<GameOffer> game_offer(const FeedJson& release, const Version& version) {
    const FeedJson* asset = first_asset_named(release, game_asset_name(version));
    if (!asset) return std::nullopt;
    std::string_view digest_text;
    const std::string digest = text_of(*asset, "digest");
    digest_text = digest;
    while (digest_text.starts_with("sha256:")) digest_text.remove_prefix(7);
    if (digest_text.size() != 64) return std::nullopt;
    return GameOffer{version.text(), text_of(*asset, "browser_download_url"), std::string(digest_text),
                     size_of(*asset), text_of(release, "body")};
}

LauncherOffer launcher_offer(const FeedJson& release, const Version& version) {
    // URL, digest and size stay empty or zero when the release has no usable setup asset; portable
    // is true when no uninstaller is found.
    LauncherOffer offer{version.text(), text_of(release, "html_url"), text_of(release, "body"), "", "", 0,
                        !launcher_uninstaller().has_value()};
    if (const auto asset = launcher_asset(release, version)) {
        offer.url = asset->url;
        offer.sha256 = asset->sha256;
        offer.size = asset->size;
    }
    return offer;
}

struct Candidates {
    std::optional<GameOffer> game;
    std::optional<Version> game_version;
    std::optional<LauncherOffer> launcher;
    std::optional<Version> launcher_version;
};

void consider(const FeedJson& release, Candidates& best) {
    // Drafts and prereleases are never offered.
    if (!release.is_object() || flag_set(release, "draft") || flag_set(release, "prerelease")) return;
    const std::string tag = text_of(release, "tag_name");
    if (tag.starts_with("launcher-v")) {
        // substr(10) drops "launcher-v". A launcher tag whose version doesn't parse falls through
        // and is dropped by the "v" check below.
        if (const auto version = parse_version(std::string_view(tag).substr(10))) {
            // Only a strictly higher version replaces the current best, so of two releases with
            // the same version the first in the feed wins.
            if (best.launcher_version && !(*version > *best.launcher_version)) return;
            best.launcher = launcher_offer(release, *version);
            best.launcher_version = version;
            return;
        }
    }
    if (!tag.starts_with("v")) return;
    const auto version = parse_version(std::string_view(tag).substr(1));
    if (!version) return;
    auto offer = game_offer(release, *version);
    // The offer is built before the comparison, so a release with the highest version but no
    // usable asset doesn't block an older valid one.
    if (!offer || (best.game_version && !(*version > *best.game_version))) return;
    best.game = std::move(offer);
    best.game_version = version;
}

json optional_json(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

json to_json(const UpdateInfo& info) {
    json reply = json::object();
    if (info.game) {
        const auto& game = *info.game;
        reply["game"] = {{"version", game.version}, {"url", game.url}, {"sha256", game.sha256},
                         {"size", game.size}, {"notes", game.notes}};
    } else {
        reply["game"] = nullptr;
    }
    if (info.launcher) {
        const auto& launcher = *info.launcher;
        reply["launcher"] = {{"version", launcher.version}, {"page", launcher.page},
                             {"notes", launcher.notes},     {"url", launcher.url},
                             {"sha256", launcher.sha256},   {"size", launcher.size},
                             {"portable", launcher.portable}};
    } else {
        reply["launcher"] = nullptr;
    }
    // rebuild is null when no rebuild is due, while rebuild_notes is always a string, possibly
    // empty.
    reply["rebuild"] = optional_json(info.rebuild);
    reply["rebuild_notes"] = info.rebuild_notes;
    reply["offline"] = info.offline;
    return reply;
}

std::string game_asset_name(const Version& version) { return "orvexrecomp-game-" + version.text() + ".zip"; }

std::string launcher_setup_name(const Version& version) {
    return "ORVEX-Recomp-Launcher-" + version.text() + "-setup.exe";
}

bool asset_named(const FeedJson& asset, std::string_view name) {
    if (!asset.is_object()) return false;
    const auto value = asset.find("name");
    return value != asset.end() && value->is_string() && value->get_ref<const std::string&>() == name;
}

std::optional<LauncherAsset> launcher_asset(const FeedJson& release, const Version& version) {
    const FeedJson* asset = first_asset_named(release, launcher_setup_name(version));
    if (!asset) return std::nullopt;
    const auto digest = asset->find("digest");
    if (digest == asset->end() || !digest->is_string()) return std::nullopt;
    std::string_view digest_text = digest->get_ref<const std::string&>();
    // Unlike game_offer, exactly one "sha256:" prefix is required and the hex is lowered, so 64
    // uppercase digits after the prefix come back in lowercase.
    if (!digest_text.starts_with("sha256:")) return std::nullopt;
    std::string lower(digest_text.substr(7));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto url = asset->find("browser_download_url");
    if (url == asset->end() || !url->is_string() || lower.size() != 64) return std::nullopt;
    return LauncherAsset{url->get<std::string>(), lower, size_of(*asset)};
}

UpdateInfo check_for_updates(const std::optional<std::string>& resource_src, const std::string& install,
                             const std::string& built, bool fresh) {
    UpdateInfo info;
    std::optional<GameCode> local;
    if (resource_src) {
        local = newest_game_code(*resource_src, install);
        const auto local_version = parse_version(local->version);
        const auto built_version = game_version_from_text(built);
        // A rebuild is due only when both versions parse and the local game code is strictly
        // newer, e.g. local 1.2.0 after a build from 1.1.9.
        if (local_version && built_version && *local_version > *built_version) {
            info.rebuild = local->version;
            auto notes = read_file_text(join_path(local->path, "notes.md"));
            info.rebuild_notes = notes ? *notes : "";
        }
    }

    const auto feed = fetch_releases(fresh);
    // Without a feed, any rebuild offer found above is still returned, marked offline.
    if (!feed) {
        info.offline = true;
        return info;
    }
    // When the local folder has no notes, the rebuild notes come from the feed's release for that
    // version.
    if (info.rebuild && trim(info.rebuild_notes).empty())
        info.rebuild_notes = release_notes_for(*feed, *info.rebuild).value_or("");

    Candidates best;
    if (feed->is_array())
        for (const auto& release : *feed) consider(release, best);

    // A game download is offered only when local game code was looked at and the feed's best beats
    // it; a local version that doesn't parse compares as the default Version. The download offer
    // then replaces the rebuild offer.
    if (local && best.game && *best.game_version > parse_version(local->version).value_or(Version{})) {
        info.game = best.game;
        info.rebuild.reset();
        info.rebuild_notes.clear();
    }
    // The launcher offer needs a strictly newer version than the running launcher.
    if (best.launcher && *best.launcher_version > current_launcher_version()) info.launcher = best.launcher;
    return info;
}

}  // namespace orvex
