#pragma once
// JSON values written as text, one way everywhere: replies, events and state
// files. Text that is not valid UTF-8 is written with U+FFFD in place of the bad
// bytes, so writing never throws.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

// No white space between tokens.
std::string compact_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::ordered_json& value);

// Two blanks of indent per level: the state files' layout.
std::string pretty_json(const nlohmann::ordered_json& value);

}  // namespace orvex
