#include "check/content_meta.h"

#include "check/number_text.h"
#include "common/text.h"

namespace orvex {

std::optional<uint64_t> cnmt_title_id(std::string_view xml) {
    // Lower-casing ASCII alone is enough: a character outside ASCII among the 16
    // digits makes them unreadable either way, and none lower-cases into "<id>0x".
    const std::string lower = ascii_lower(xml);
    constexpr std::string_view kMarker = "<id>0x";
    const size_t at = lower.find(kMarker);
    if (at == std::string::npos) return std::nullopt;
    const size_t digits = at + kMarker.size();
    if (lower.size() - digits < 16) return std::nullopt;
    return parse_hex_u64(std::string_view(lower).substr(digits, 16));
}

std::vector<uint64_t> cnmt_title_ids(const std::vector<ContainerEntry>& entries, const std::string& path) {
    std::vector<uint64_t> ids;
    for (const auto& entry : entries) {
        if (!entry.name.ends_with(".cnmt.xml")) continue;
        const auto bytes = read_container_entry(path, entry, 0x10000);
        if (!bytes) continue;
        if (const auto id = cnmt_title_id(*bytes)) ids.push_back(*id);
    }
    return ids;
}

}  // namespace orvex
