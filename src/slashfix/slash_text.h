#pragma once
// Install folder texts with backslashes, as older launchers made them on Linux (a
// Windows path written as one folder name): where such a folder belongs, and how
// saved paths inside it follow it there.
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Backslashes made "/", runs of "/" made one, trailing "/" dropped (but "/" stays).
std::string normalize_slashes(std::string_view text);

// The slashed form of a folder text that holds a backslash; none otherwise.
std::optional<std::string> slash_fix_target(std::string_view folder);

// `stored` moved from `old_folder` to `new_folder`: the folder itself, or a path
// inside it (the rest slashed); any other text unchanged.
std::string rebase_path_text(std::string_view stored, std::string_view old_folder, std::string_view new_folder);

}  // namespace orvex
