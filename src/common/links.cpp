#include "common/links.h"

namespace orvex {

std::optional<std::string> link_address(std::string_view which) {
    const std::string project = std::string(ORVEX_RELEASE_WEB_BASE) + "/Quennel/ORVEXRecomp";
    if (which == "issues") return project + "/issues";
    if (which == "coffee") return std::string(ORVEX_DONATION_WEB_BASE) + "/quennel";
    if (which == "project") return project;
    return std::nullopt;
}

}  // namespace orvex
