#pragma once
// The two URI schemes of the webview: the built-in page under the page scheme,
// and the player's screenshots and game icon under the asset scheme.
#include "shell/assets.h"

#include <span>

#include <webkit2/webkit2.h>

namespace orvex {

// `assets` must outlive the context.
void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets);
void register_asset_scheme(WebKitWebContext* context);

}  // namespace orvex
