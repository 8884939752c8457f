#pragma once
#include <string>
#include <system_error>

namespace orvex {

// The operating system's error text: "{message} (os error {number})".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& code);
// The text for the current errno.
std::string last_os_error();

}  // namespace orvex
