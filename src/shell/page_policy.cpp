/*
 * Builds the per-load style nonce and the content security policy sent with each HTML document of
 * the page. fresh_nonce reads kernel randomness and writes it as hex; prepare_page replaces each
 * nonce placeholder in the markup and adds the nonce to the style directive only when one was
 * replaced.
 */
#include "shell/page_policy.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace orvex {

std::string fresh_nonce() {
    std::array<uint8_t, 16> bytes{};
    size_t got = 0;
    // getrandom may return fewer bytes than asked, so the loop keeps filling from where it
    // stopped; a signal interruption simply retries.
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without the kernel's randomness a nonce would be guessable.
            throw std::runtime_error("no random numbers for the page nonce");
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        // Each byte becomes two digits, high half first, e.g. 0xA7 gives "a7".
        out += digits[b & 15];
    }
    return out;
}

ServedPage prepare_page(std::string_view page, std::string_view nonce, std::string_view asset_origin) {
    ServedPage served;
    bool placed = false;
    size_t from = 0;
    for (;;) {
        size_t at = page.find(style_nonce_placeholder, from);
        // When no placeholder remains, `at` is npos and substr clamps the count, so the rest of
        // the page is copied before the loop ends.
        served.body.append(page.substr(from, at - from));
        if (at == std::string_view::npos) break;
        served.body.append(nonce);
        placed = true;
        // Searching restarts after the replaced placeholder, so a nonce that happened to contain
        // the placeholder text would not be replaced again.
        from = at + style_nonce_placeholder.size();
    }
    std::string style = "style-src 'self' 'unsafe-inline'";
    if (placed) style += " 'nonce-" + std::string(nonce) + "'";
    served.policy = "default-src 'self'; " + style + "; font-src 'self'; img-src 'self' asset: " +
                    std::string(asset_origin) + " data:";
    return served;
}

}  // namespace orvex
