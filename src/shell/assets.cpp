/*
 * Looks up the page's compiled-in files with a binary search over the generated table. Each file
 * is inflated with Brotli's one-shot decoder into a buffer of its recorded size. A Content-Type is
 * chosen from the name's extension.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orvex {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    // lower_bound relies on the table being sorted by path in byte order.
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    // lower_bound gives the first entry not below the path, so equality still has to be checked.
    if (it == table.end() || it->path != path) return nullptr;
    return &*it;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
    // The buffer holds exactly the recorded size; a stream needing more room makes the decoder
    // fail.
    std::string out(asset.size, '\0');
    size_t size = out.size();
    auto result = BrotliDecoderDecompress(
        asset.compressed.size(), reinterpret_cast<const uint8_t*>(asset.compressed.data()), &size,
        reinterpret_cast<uint8_t*>(out.data()));
    // A stream that inflates to fewer bytes than recorded counts as damaged too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size)
        return fail("the built-in file " + std::string(asset.path) + " is damaged");
    return out;
}

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".svg", "image/svg+xml; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".bmp", "image/bmp"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff2", "font/woff2"},
    }};
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // Only a dot after the last slash starts an extension, so "/a.b/file" has none. "/x/Photo.PNG"
    // gives ".PNG", lowered to ".png", and so image/png.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string ext(path.substr(dot));
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [suffix, type] : types)
            if (ext == suffix) return std::string(type);
    }
    // Used for a name with no extension or one not in the table.
    return "application/octet-stream";
}

}  // namespace orvex
