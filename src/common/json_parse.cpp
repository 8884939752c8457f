/*
 * Parses JSON with a callback that throws JsonTooDeep when an array or object opens too deep;
 * parse_json catches it and returns none, as it does for text the parser discards as invalid. The
 * templates are instantiated here for json and ordered_json only.
 */
#include "common/json_parse.h"

#include <string>
#include <utility>

namespace orvex {

JsonTooDeep::JsonTooDeep(int limit) : std::runtime_error("nested more than " + std::to_string(limit) + " levels deep") {}

template <class Json>
typename Json::parser_callback_t depth_limited(typename Json::parser_callback_t inner, int limit) {
    // With limit 512, a container opening at depth 512, the 513th level, throws.
    return [inner = std::move(inner), limit](int depth, nlohmann::json::parse_event_t event, Json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        // `depth` counts the arrays and objects around the one that starts here.
        if ((event == Event::array_start || event == Event::object_start) && depth >= limit) throw JsonTooDeep(limit);
        return inner ? inner(depth, event, parsed) : true;
    };
}

template <class Json>
std::optional<Json> parse_json(std::string_view text, int limit) {
    try {
        // The false turns off parse exceptions, so malformed text yields a discarded value
        // instead.
        auto value = Json::parse(text, depth_limited<Json>(nullptr, limit), false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const JsonTooDeep&) {
        return std::nullopt;
    }
}

template nlohmann::json::parser_callback_t depth_limited<nlohmann::json>(nlohmann::json::parser_callback_t, int);
template nlohmann::ordered_json::parser_callback_t depth_limited<nlohmann::ordered_json>(
    nlohmann::ordered_json::parser_callback_t, int);
template std::optional<nlohmann::json> parse_json<nlohmann::json>(std::string_view, int);
template std::optional<nlohmann::ordered_json> parse_json<nlohmann::ordered_json>(std::string_view, int);

}  // namespace orvex
