#pragma once
// The content security policy of the page and the per-load style nonce.
#include <string>
#include <string_view>

namespace orvex {

// The text the page's markup carries where the shell puts the style nonce.
inline constexpr std::string_view style_nonce_placeholder = "__ORVEX_STYLE_NONCE__";

// A fresh random nonce: 32 hexadecimal digits (128 bits from the kernel).
std::string fresh_nonce();

struct ServedPage {
    std::string body;
    std::string policy;
};

// Puts `nonce` in place of every placeholder of `page` and builds the policy for
// it: the base policy, with the nonce joined to the style directive when the page
// had a placeholder. `asset_origin` is the asset protocol's origin in web-address form.
ServedPage prepare_page(std::string_view page, std::string_view nonce, std::string_view asset_origin);

}  // namespace orvex
