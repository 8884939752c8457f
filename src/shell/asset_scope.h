#pragma once
// The asset protocol: files of the player's install that the page may show
// (the game's screenshots and its icon), and nothing else.
#include "common/result.h"

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>

namespace orvex {

// Percent-decoding of a URL path; fails on a broken escape or a NUL byte.
Result<std::string> percent_decode(std::string_view text);

// Whether a resolved path matches "**/screenshots/*" or "**/work/icon/*".
bool in_asset_scope(std::string_view resolved_path);

// An opened file that the page may load. Owns the descriptor.
class AssetFile {
public:
    AssetFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    AssetFile(AssetFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    AssetFile& operator=(AssetFile&&) = delete;
    ~AssetFile();

    // Hands the descriptor over to a new owner.
    int release() { return std::exchange(fd_, -1); }
    uint64_t size() const { return size_; }

private:
    int fd_;
    uint64_t size_;
};

// No screenshot or icon comes near this (a 4K bitmap is 33 MB). WebKit hands a
// scheme's answer to the page in small pieces, about 30 ms per MiB here, so a
// file at this size is shown or refused in well under 2 s; a larger one would
// only stall the page.
inline constexpr uint64_t max_asset_size = uint64_t{40} << 20;

// Opens the file named by an asset URL's path. The path must be absolute with no
// "." or ".." segment. The path it really has (all links followed) is matched
// against the scope before anything is opened, so a link cannot lead out, and
// only a regular file of at most `max_asset_size` bytes is opened at all.
Result<AssetFile> open_asset(std::string_view url_path);

}  // namespace orvex
