/*
 * Text-only path helpers for the backslash fix: turning backslashes into slashes, collapsing runs
 * of slashes, dropping trailing ones, and rebasing a stored path that lies under an old folder.
 */
#include "slashfix/slash_text.h"

#include <algorithm>

namespace orvex {

std::string normalize_slashes(std::string_view text) {
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string single;
    for (char c : slashed)
        if (c != '/' || single.empty() || single.back() != '/') single += c;
    while (single.size() >= 2 && single.back() == '/') single.pop_back();
    return single;
}

std::optional<std::string> slash_fix_target(std::string_view folder) {
    if (folder.find('\\') == std::string_view::npos) return std::nullopt;
    return normalize_slashes(folder);
}

std::string rebase_path_text(std::string_view stored, std::string_view old_folder, std::string_view new_folder) {
    if (stored == old_folder) return std::string(new_folder);
    // A separator must follow the prefix, so /games/x2 is not treated as lying under /games/x.
    if (stored.size() > old_folder.size() && stored.starts_with(old_folder)) {
        const char next = stored[old_folder.size()];
        if (next == '\\' || next == '/') return std::string(new_folder) + normalize_slashes(stored.substr(old_folder.size()));
    }
    return std::string(stored);
}

}  // namespace orvex
