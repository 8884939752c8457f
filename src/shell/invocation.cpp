/*
 * Puts the unmatched name in backticks inside the rejection text.
 */
#include "shell/invocation.h"

namespace orvex {

std::string unknown_command_text(const std::string& name) {
    return "command `" + name + "` not found";
}

}  // namespace orvex
