/*
 * Picks the release notes for the game code that newest_game_code chooses. Its own non-blank
 * notes.md comes first, else the notes the cached releases feed holds for that version at any age,
 * else none.
 */
#include "update/game_news.h"

#include "common/file_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "ready/state_files.h"
#include "update/game_code.h"
#include "update/releases_feed.h"

namespace orvex {

std::optional<std::pair<std::string, std::string>> game_news(const std::optional<std::string>& resource_src,
                                                              const std::string& install) {
    // Without a resource folder there is no game code to describe.
    if (!resource_src) return std::nullopt;
    const GameCode code = newest_game_code(*resource_src, install);
    if (const auto notes = read_file_text(join_path(code.path, "notes.md")); notes && !trim(*notes).empty())
        return std::pair{code.version, *notes};

    const auto cache = read_file(releases_cache_path(), releases_cache_cap);
    if (!cache) return std::nullopt;
    const auto releases = cached_releases(*cache);
    if (!releases) return std::nullopt;
    const auto notes = release_notes_for(*releases, code.version);
    if (!notes) return std::nullopt;
    return std::pair{code.version, *notes};
}

}  // namespace orvex
