#pragma once
// The outside web pages the launcher names: the project, its issue list, its
// releases and the donation page, and the release service's API. The link
// commands, the bug reports and the updates use them.
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Scheme and host of the release service's web pages and downloads, and of its
// API. Test builds only: ORVEX_TEST_RELEASE_BASE, when set and not empty,
// replaces both (a local server).
std::string release_web_base();
std::string release_api_base();

// The project's page on the release service: the web base and the project path.
std::string project_address();

// The web address of a link key ("issues", "coffee", "project"), or none.
std::optional<std::string> link_address(std::string_view which);

}  // namespace orvex
