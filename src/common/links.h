#pragma once
// The outside web pages the launcher names: the project, its issue list and the
// donation page. Both the link commands and the bug reports use them.
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The web address of a link key ("issues", "coffee", "project"), or none.
std::optional<std::string> link_address(std::string_view which);

}  // namespace orvex
