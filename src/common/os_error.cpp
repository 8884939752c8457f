#include "common/os_error.h"

#include <cerrno>
#include <cstring>

namespace orvex {

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not be the buffer.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return os_error_text(code.value());
    return code.message();
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace orvex
