/*
 * Finds the theme folder, turns each .css file in it into a Theme, and lists or reads themes for
 * the page. A theme's id comes from the file stem and its display name from a first-line comment.
 * themes_dir picks the installed folder or the source tree's folder; list_themes_in and
 * read_theme_in take that choice as an argument, so any folder can be handed to them. The built-in
 * theme is answered without touching the disk. File themes are sorted by a lower case of their
 * names that is the same in every locale, so their order does not change with the user's language.
 */
#include "themes/themes.h"

#include "common/file_tests.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/file_text.h"

#include <algorithm>

#include <glib.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// The source tree's own themes, for a build run from where it was compiled.
const fs::path& development_themes_dir() {
    // __FILE__ names this source as the compiler was given it; three parent_path steps go up from
    // themes.cpp past themes and src, and ui/themes is joined from there. The static is computed
    // once, on first call.
    static const fs::path dir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "ui" / "themes";
    return dir;
}

// Unicode lower case of UTF-8 text, the same in every locale: GLib's own
// g_utf8_strdown follows the Turkish and Lithuanian rules when the user's locale
// is one of those, so "I" would become a dotless "ı" and sort after "j".
std::string unicode_lower(std::string_view text) {
    constexpr gunichar kCapitalIWithDot = 0x130;
    constexpr gunichar kCapitalSigma = 0x3A3;
    std::string lower;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        // g_utf8_get_char_validated returns -1 for an invalid sequence and -2 for an incomplete
        // one; on either, the text comes back unchanged, so a name with bad bytes still sorts, by
        // its raw bytes.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::string(text);
        // Advance past the character just read, so the sigma check below looks at the character
        // after it.
        at = g_utf8_next_char(at);
        if (c == kCapitalIWithDot) {
            lower += "i\u0307";
            continue;
        }
        gunichar mapped = g_unichar_tolower(c);
        // A sigma not followed by a letter takes its final form, as GLib has it.
        if (c == kCapitalSigma) {
            // At the end of the text next is 0 and inside_word is false, so a trailing Σ becomes
            // final ς (U+03C2), while "ΣΑ" gives σ (U+03C3) because Α is a letter.
            const gunichar next = at < end ? g_utf8_get_char_validated(at, end - at) : 0;
            const bool inside_word = at < end && g_unichar_isalpha(next);
            mapped = inside_word ? 0x3C3 : 0x3C2;
        }
        // g_unichar_to_utf8 writes at most 6 bytes and returns how many it wrote.
        char bytes[6];
        lower.append(bytes, static_cast<size_t>(g_unichar_to_utf8(mapped, bytes)));
    }
    return lower;
}

// A file counts only when its extension is .css in any ASCII case, its stem is a valid id other
// than the built-in one, and its text can be read. For example "sunset.CSS" passes, while
// "Sunset.css" is skipped because of the capital S.
std::optional<Theme> theme_from_file(const fs::path& path) {
    if (!equal_ignoring_ascii_case(path.extension().native(), ".css")) return std::nullopt;
    std::string id = path_text(path.stem());
    if (!is_theme_id(id) || id == builtin_theme_id) return std::nullopt;
    auto text = read_file_text(path.native());
    if (!text) return std::nullopt;
    std::string name = theme_display_name(id, *text);
    return Theme{std::move(id), std::move(name)};
}

}  // namespace

nlohmann::ordered_json to_json(const Theme& theme) {
    return nlohmann::ordered_json{{"id", theme.id}, {"name", theme.name}};
}

bool has_theme_id_characters(std::string_view id) {
    // Empty fails; otherwise every byte must be a lower-case ASCII letter, a digit or "-", so "/",
    // "." and upper case are all refused.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool is_theme_id(std::string_view id) { return id.size() <= 40 && has_theme_id_characters(id); }

std::string theme_display_name(std::string_view id, std::string_view file_text) {
    std::string_view line = file_text.substr(0, file_text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.size() >= 4 && line.starts_with("/*") && line.ends_with("*/")) {
        const std::string_view inner = trim(line.substr(2, line.size() - 4));
        if (inner.starts_with("name:")) {
            const std::string_view name = trim(inner.substr(5));
            if (!name.empty()) return std::string(name);
        }
    }
    return std::string(id);
}

std::optional<fs::path> themes_dir_from(const fs::path& resource_dir, const fs::path& development_dir) {
    // An empty resource folder gives none even when a development folder exists; when both folders
    // exist, the installed one wins.
    if (resource_dir.empty()) return std::nullopt;
    fs::path installed = resource_dir / "themes";
    if (is_folder(installed.native())) return installed;
    if (!development_dir.empty() && is_folder(development_dir.native())) return development_dir;
    return std::nullopt;
}

std::optional<fs::path> themes_dir(const App& app) {
    return themes_dir_from(app.resource_dir(), development_themes_dir());
}

std::vector<Theme> list_themes_in(const std::optional<fs::path>& folder) {
    // The built-in theme always comes first, and it is returned alone when there is no folder or
    // the folder can't be listed.
    std::vector<Theme> themes{{std::string(builtin_theme_id), std::string(builtin_theme_name)}};
    if (!folder) return themes;

    struct Sortable {
        std::string key;
        Theme theme;
    };
    std::vector<Sortable> found;
    const auto entries = folder_entries(folder->native());
    if (!entries) return themes;
    for (const auto& name : *entries) {
        if (auto theme = theme_from_file(*folder / name)) {
            // Each key is computed once per theme here rather than inside the comparator on every
            // comparison.
            std::string key = unicode_lower(theme->name);
            found.push_back({std::move(key), std::move(*theme)});
        }
    }
    // Byte order of the UTF-8 keys; equal keys keep the folder's order.
    std::stable_sort(found.begin(), found.end(), [](const Sortable& a, const Sortable& b) { return a.key < b.key; });
    for (auto& item : found) themes.push_back(std::move(item.theme));
    return themes;
}

std::vector<Theme> list_themes(const App& app) { return list_themes_in(themes_dir(app)); }

Result<std::string> read_theme_in(const std::optional<fs::path>& folder, const std::string& id) {
    // Checks run in this order: the built-in id first (empty CSS, no folder needed), then the id's
    // form, which keeps the joined path inside the folder, then whether there is a folder at all.
    if (id == builtin_theme_id) return std::string();
    if (!is_theme_id(id)) return fail("not a theme");
    if (!folder) return fail("no themes folder");
    auto css = read_file_text((*folder / (id + ".css")).native());
    if (!css) return fail("can't read the theme (" + css.error() + ")");
    return css;
}

Result<std::string> read_theme(const App& app, const std::string& id) {
    // "recomp" needs no folder, so don't look for one.
    if (id == builtin_theme_id) return std::string();
    return read_theme_in(themes_dir(app), id);
}

}  // namespace orvex
