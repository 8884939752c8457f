#pragma once
// The page's files, compiled in Brotli-compressed and found by their path.
#include "common/result.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orvex {

struct EmbeddedAsset {
    std::string_view path;        // "/index.html"
    std::string_view compressed;  // Brotli stream
    std::size_t size;             // size once decompressed
};

// The generated table, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// The window icon: 32 x 32 RGBA pixels, row by row.
extern const std::string_view window_icon_rgba;

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The file's bytes; fails when the stored stream is damaged.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

// Content type for a file name; text types carry "; charset=utf-8".
std::string content_type_for(std::string_view path);

}  // namespace orvex
