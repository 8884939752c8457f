#pragma once
#include <string_view>

namespace orvex {

// The page's global API object `window.__ORVEX__`, run before any page script:
// invoke, listen, the file chooser, the home folder, asset URLs and the window.
// Native events arrive through `window.__ORVEX_EMIT__(event, payload)`.
extern const std::string_view bridge_script;

// The names of the two script message handlers it posts to.
inline constexpr const char* invoke_handler_name = "orvexInvoke";
inline constexpr const char* shell_handler_name = "orvexShell";

}  // namespace orvex
