#pragma once
// Paths as the launcher handles them: plain text, joined and split by the
// launcher's own rules rather than std::filesystem's (for which "a/b/" has an
// empty file name and differs from "a/b").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// One "/" between the parts unless the first is empty or already ends with "/";
// a second part that begins with "/" replaces the first.
std::string join_path(std::string_view first, std::string_view second);

// The last component, ignoring trailing slashes; none for "", "/", or a path
// ending in ".." (there is no name to take). "." components at the end are skipped.
std::optional<std::string> file_name(std::string_view path);

// The path without its last component (trailing slashes ignored); none for a path
// with no parent ("" or "/"). "a" has the empty parent "".
std::optional<std::string> parent_path(std::string_view path);

// The path with its last component replaced by `name`; when there is no last
// name to replace, `name` is appended instead.
std::string with_file_name(std::string_view path, std::string_view name);

// Whether `inner` is `outer` or lies below it, comparing whole components (a
// folder named "ab" does not lie inside its sibling "a"); a trailing "/" on
// `outer` does not count.
bool path_lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Whether two paths are the same text, or the same components (so a trailing
// "/" does not matter).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The absolute path with every link resolved, or none when it cannot be (a
// missing path, for one).
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Path to text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace orvex
