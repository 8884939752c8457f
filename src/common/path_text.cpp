/*
 * Handles paths as plain slash-separated text. split_last drops trailing slashes and trailing "."
 * components and returns the head, which keeps its final "/", and the last component. file_name,
 * parent_path and with_file_name are built on that split. The std::filesystem helpers compare
 * paths component by component, resolve links and turn native bytes into UTF-8.
 */
#include "common/path_text.h"

#include "common/text.h"

namespace orvex {
namespace {

// A lone "/" is kept so the root stays the root; "a//" becomes "a".
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// The last component and what precedes it, skipping trailing "/" and "." components.
struct Split {
    std::string_view head;
    std::string_view last;
};

// Example: "a/b/./" trims to "a/b/.", whose last is "." with head "a/b/", so the loop retries on
// "a/b/" and returns head "a/", last "b". A bare "." is returned as it stands.
std::optional<Split> split_last(std::string_view path) {
    for (;;) {
        path = without_trailing_slashes(path);
        if (path.empty() || path == "/") return std::nullopt;
        const auto slash = path.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        const std::string_view head = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
        if (last == ".") {
            if (head.empty()) return Split{head, last};
            path = head;
            continue;
        }
        return Split{head, last};
    }
}

}  // namespace

std::string join_path(std::string_view first, std::string_view second) {
    if (!second.empty() && second.front() == '/') return std::string(second);
    std::string joined(first);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += second;
    return joined;
}

std::optional<std::string> file_name(std::string_view path) {
    const auto split = split_last(path);
    if (!split || split->last == ".." || split->last == ".") return std::nullopt;
    return std::string(split->last);
}

std::optional<std::string> parent_path(std::string_view path) {
    const auto split = split_last(path);
    if (!split) return std::nullopt;
    std::string_view head = split->head;
    // The head keeps its slash, so "a/b" gives "a/", trimmed to "a"; a head of "/" stays the root.
    if (head.size() > 1) head = without_trailing_slashes(head);
    return std::string(head);
}

std::string with_file_name(std::string_view path, std::string_view name) {
    if (!file_name(path)) return join_path(path, name);
    return join_path(*parent_path(path), name);
}

// Each of outer's components must match inner's in order; inner may have more. For inner "/a/b"
// and outer "/a/", "/" and "a" match and the empty last is skipped.
bool path_lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto in = inner.begin();
    for (const auto& part : outer) {
        if (part.empty()) continue;  // a trailing "/" adds an empty last component
        if (in == inner.end() || *in != part) return false;
        ++in;
    }
    return true;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Containment both ways means the component lists match apart from empty ones.
    return a.native() == b.native() || (path_lies_within(a, b) && path_lies_within(b, a));
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace orvex
