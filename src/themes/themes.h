#pragma once
// The theme files: where they live, which files count, their display names, and
// the two page commands that list and read them. The folder is read afresh at
// every call so that a theme added while the launcher runs shows up at once.
#include "common/app.h"
#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

struct Theme {
    std::string id;
    std::string name;
    bool operator==(const Theme&) const = default;
};

nlohmann::ordered_json to_json(const Theme& theme);

// The built-in look: no file, empty CSS, and an id no file may take.
inline constexpr std::string_view builtin_theme_id = "recomp";
inline constexpr std::string_view builtin_theme_name = "ORVEX Recomp";

// 1 to 40 bytes of a-z, 0-9 and "-": an id can never leave the themes folder.
bool is_theme_id(std::string_view id);
// The same characters, at any length (the game's own choice of theme).
bool has_theme_id_characters(std::string_view id);

// The display name a theme file gives itself on its first line
// ("/* name: Sunset Glow */"), or the id.
std::string theme_display_name(std::string_view id, std::string_view file_text);

// <resource folder>/themes when it is a folder, else the source tree's themes
// folder of a developer's build, else none; none when there is no resource folder.
std::optional<std::filesystem::path> themes_dir(const App& app);
std::optional<std::filesystem::path> themes_dir_from(const std::filesystem::path& resource_dir,
                                                     const std::filesystem::path& development_dir);

// The built-in look first, then the file themes sorted by lower-cased name.
std::vector<Theme> list_themes(const App& app);
std::vector<Theme> list_themes_in(const std::optional<std::filesystem::path>& folder);

// The theme's CSS, or "not a theme", "no themes folder", "can't read the theme ({})".
Result<std::string> read_theme(const App& app, const std::string& id);
Result<std::string> read_theme_in(const std::optional<std::filesystem::path>& folder, const std::string& id);

}  // namespace orvex
