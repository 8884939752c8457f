/*
 * Serves asset URL paths from the player's install. The path is percent-decoded, refused if
 * relative or if it has "." or ".." segments, and resolved with every link followed. It is then
 * matched against the two allowed shapes and checked to be a regular file within the size cap.
 * Only then is it opened, without following links and with a check that it is the same file by
 * device and inode. The descriptor then passes to an AssetFile. Each refusal is a sentence meant
 * for the page.
 */
#include "shell/asset_scope.h"

#include "common/os_error.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvex {

namespace {

// -1 marks a character that is not a hex digit, which makes percent_decode reject the escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The non-empty segments of a path ("//a/b/" gives "a", "b").
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    size_t from = 0;
    while (from < path.size()) {
        size_t at = path.find('/', from);
        if (at == std::string_view::npos) at = path.size();
        // Empty pieces from repeated or trailing slashes are dropped here.
        if (at > from) out.push_back(path.substr(from, at - from));
        from = at + 1;
    }
    return out;
}

const char* const refused = "this file is outside what the page may load";
const char* const too_large = "this picture is too large to show (over 40 MiB)";

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "a%2" (size 3) at i = 1, 1 + 2 >= 3 fails.
        if (i + 2 >= text.size()) return fail("broken escape in the path");
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return fail("broken escape in the path");
        // "%2F" gives 2 * 16 + 15 = 47, a "/", so an escaped slash becomes a real separator.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked on the decoded text, so "%00" is caught as well as a raw NUL.
    if (out.find('\0') != std::string::npos) return fail("a NUL byte in the path");
    return out;
}

bool in_asset_scope(std::string_view resolved_path) {
    auto parts = segments(resolved_path);
    size_t n = parts.size();
    // Only a file directly inside a screenshots folder matches: "/g/screenshots/a.png" gives parts
    // g, screenshots, a.png.
    if (n >= 2 && parts[n - 2] == "screenshots") return true;
    if (n >= 3 && parts[n - 3] == "work" && parts[n - 2] == "icon") return true;
    return false;
}

AssetFile::~AssetFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<AssetFile> open_asset(std::string_view url_path) {
    auto decoded = percent_decode(url_path);
    if (!decoded) return fail(decoded.error());
    const std::string& path = *decoded;
    if (path.empty() || path.front() != '/') return fail(refused);
    // Run on the decoded path, so "%2E%2E" is caught as "..".
    for (auto part : segments(path))
        if (part == "." || part == "..") return fail(refused);

    // Where the path really leads, every link followed, without opening anything.
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path, error).string();
    if (error) return fail(os_error_text(error));
    // The scope is matched on where the links lead, not on the path as written.
    if (!in_asset_scope(resolved)) return fail(refused);
    struct stat info{};
    if (::stat(resolved.c_str(), &info) != 0) return fail(last_os_error());
    if (!S_ISREG(info.st_mode)) return fail(refused);
    // The size cap is checked before any open, so an oversized file is never opened.
    if (static_cast<uint64_t>(info.st_size) > max_asset_size) return fail(too_large);

    // The path may change between the look and the open: no link is followed now,
    // a named pipe put in its place cannot block, and the opened file must be
    // the one that was looked at.
    UniqueFd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!fd) return fail(last_os_error());
    struct stat opened{};
    if (::fstat(fd.get(), &opened) != 0) return fail(last_os_error());
    // A file swapped in between the stat and the open shows up here as a different device or
    // inode.
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino || !S_ISREG(opened.st_mode)) return fail(refused);
    if (static_cast<uint64_t>(opened.st_size) > max_asset_size) return fail(too_large);

    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // release keeps UniqueFd from closing the descriptor that AssetFile now owns.
    return AssetFile(fd.release(), static_cast<uint64_t>(opened.st_size));
}

}  // namespace orvex
