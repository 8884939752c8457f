/*
 * Tests that parse_json treats nesting past json_depth_limit as not JSON, for both nlohmann::json
 * and ordered_json, and that a second argument sets a different limit.
 */
#include "common/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// Wraps inner in depth copies of open and close. For example, nested(2) is "[[]]" and nested(1,
// "{\"k\":", "0", "}") is "{\"k\":0}".
std::string nested(int depth, const std::string& open = "[", const std::string& inner = "", const std::string& close = "]") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// Arrays and objects count toward the same depth. 100,000 levels, balanced or not, must come back
// as no value, and so must trailing text after a complete value.
TEST(ParseJson, DeeperThanTheLimitIsNotJson) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"a record", R"({"install":"/g","paths":{"base":"/b"},"disabledMods":["m"]})", true},
        {"arrays at the limit", nested(json_depth_limit), true},
        {"arrays one deeper", nested(json_depth_limit + 1), false},
        {"objects at the limit", nested(json_depth_limit, R"({"k":)", "0", "}"), true},
        {"objects one deeper", nested(json_depth_limit + 1, R"({"k":)", "0", "}"), false},
        {"100,000 levels", nested(100000), false},
        {"100,000 open brackets", std::string(100000, '['), false},
        {"not JSON", "{", false},
        {"text after the value", "[] x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_json(c.text).has_value(), c.parses) << c.name;
        EXPECT_EQ(parse_json<nlohmann::ordered_json>(c.text).has_value(), c.parses) << c.name;
    }
    // With a limit of 2, three levels are refused and two still parse.
    EXPECT_EQ(parse_json(nested(3), 2), std::nullopt);
    EXPECT_EQ(parse_json(nested(2), 2)->dump(), "[[]]");
}

}  // namespace
}  // namespace orvex
