#include "common/json_text.h"

namespace orvex {

namespace {

// nlohmann escapes only the quote, the backslash and control characters (lower-case
// \u00xx), writes "{}" and "[]" for empty containers and ends without a newline.
template <class Json>
std::string written(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string compact_json(const nlohmann::json& value) { return written(value, -1); }
std::string compact_json(const nlohmann::ordered_json& value) { return written(value, -1); }
std::string pretty_json(const nlohmann::ordered_json& value) { return written(value, 2); }

}  // namespace orvex
