/*
 * Tests how text from the page becomes JSON and then a command call. read_page_message puts U+FFFD
 * in place of a lone surrogate escape or a byte that is not UTF-8, keeps a valid pair as one
 * character, and returns a discarded value for incomplete JSON. invocation_from then needs an
 * object with a string cmd.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using nlohmann::json;

TEST(PageMessage, LoneSurrogatesReadAsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* text;
        std::string value;  // the string value read back
    } cases[] = {
        {R"("\ud800")", fffd},
        {R"("\uDC00x")", fffd + "x"},
        {R"("a\ud800\ud800b")", "a" + fffd + fffd + "b"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},      // a pair is one character
        {R"("\ud800\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
        {R"("\\ud800")", "\\ud800"},                   // an escaped backslash, no escape
        {R"("\"\ud800")", "\"" + fffd},
        {R"("\u00e9\n")", "\xC3\xA9\n"},
        {"\"\xFF\"", fffd},                             // a byte that is not UTF-8
    };
    for (const auto& c : cases) {
        const json value = read_page_message(c.text);
        ASSERT_TRUE(value.is_string()) << c.text;
        EXPECT_EQ(value.get<std::string>(), c.value) << c.text;
    }
    EXPECT_TRUE(read_page_message("{\"cmd\":").is_discarded());
}

// A replaced surrogate does not make the call fail; the command gets its arguments with U+FFFD in
// place.
TEST(PageMessage, CallWithALoneSurrogateReachesItsCommand) {
    auto call = invocation_from(read_page_message(R"({"cmd":"launcher_version","args":{"unused":"\ud800"}})"));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "launcher_version");
    EXPECT_EQ(call->payload.json, json({{"unused", "\xEF\xBF\xBD"}}));
}

// A bytes array becomes raw bytes. 258 keeps only its low byte, 2, while "x" and -1 are dropped,
// giving "\x01\x02". A call without args has a null payload.
TEST(PageMessage, Invocations) {
    auto bytes = invocation_from(json::parse(R"({"cmd":"open_link","bytes":[1,258,"x",-1]})"));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->payload.is_bytes);
    EXPECT_EQ(bytes->payload.bytes, std::string("\x01\x02"));

    auto bare = invocation_from(json::parse(R"({"cmd":"gpu_names"})"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->payload.is_bytes);
    EXPECT_TRUE(bare->payload.json.is_null());

    // Input without cmd, with a non-string cmd, or that is not an object gives no invocation.
    for (const char* text : {R"({"args":{}})", R"({"cmd":5})", R"(["cmd"])", "null"})
        EXPECT_FALSE(invocation_from(json::parse(text))) << text;
}

}  // namespace
}  // namespace orvex
