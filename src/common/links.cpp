/*
 * Builds the launcher's outside addresses from build-time base macros, which a test build may
 * replace by an environment variable; link_address maps a fixed set of keys to full addresses.
 */
#include "common/links.h"

#include "common/text.h"

namespace orvex {

namespace {

std::string base_or_test_override(const char* built_in) {
#ifdef ORVEX_TEST_BUILD
    if (auto local = env_text("ORVEX_TEST_RELEASE_BASE"); local && !local->empty()) return *local;
#endif
    return built_in;
}

}  // namespace

std::string release_web_base() { return base_or_test_override(ORVEX_RELEASE_WEB_BASE); }
std::string release_api_base() { return base_or_test_override(ORVEX_RELEASE_API_BASE); }

std::string project_address() { return release_web_base() + "/Quennel/ORVEXRecomp"; }

std::optional<std::string> link_address(std::string_view which) {
    if (which == "issues") return project_address() + "/issues";
    if (which == "coffee") return std::string(ORVEX_DONATION_WEB_BASE) + "/quennel";
    if (which == "project") return project_address();
    // Any other key, the empty one included, gives none.
    return std::nullopt;
}

}  // namespace orvex
