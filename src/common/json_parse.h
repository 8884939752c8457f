#pragma once
// Reading JSON that comes from outside the launcher's own code: files, answers of
// the release service, the build tools, the page. Nesting is bounded far above
// what any record needs, because copying or writing a value back out recurses
// once per level: a few hundred thousand nested brackets would overflow the stack.
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

// The most levels of nested arrays and objects a text may hold.
inline constexpr int json_depth_limit = 512;

// Thrown out of a parse whose text nests deeper than allowed.
struct JsonTooDeep : std::runtime_error {
    explicit JsonTooDeep(int limit);
};

// A parser callback that throws `JsonTooDeep` at the first array or object
// nested deeper than `limit`, and otherwise answers what `inner` answers (true
// when there is none).
template <class Json>
typename Json::parser_callback_t depth_limited(typename Json::parser_callback_t inner, int limit = json_depth_limit);

// One JSON value; none when the text is not JSON or nests deeper than `limit`.
template <class Json = nlohmann::json>
std::optional<Json> parse_json(std::string_view text, int limit = json_depth_limit);

}  // namespace orvex
