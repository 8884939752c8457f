/*
 * Tests Args, which reads named arguments from a command's Payload and records the first mismatch
 * as a rejection. A Payload holds a raw flag, a JSON value and raw bytes. Args keeps reading after
 * a failure, so a caller can read every argument and check failed() once. rejection() reports the
 * first problem in reading order.
 */
#include "main/arguments.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using nlohmann::json;

// Builds a JSON payload with the raw flag off and no raw bytes; json::parse throws on invalid
// text, so each case here must be valid JSON.
Payload args(const char* text) { return Payload{false, json::parse(text), {}}; }

// text and flag need the key present. The optional readers treat a missing key and null alike as
// none. Values are never trimmed, and an unread key such as "extra" causes no failure.
TEST(Args, ReadsEveryKind) {
    Payload payload = args(R"({"install":" /g ","on":true,"theme":null,"mods":false,
                               "disabledMods":["a","b"],"extra":1})");
    Args a("play", payload);
    EXPECT_EQ(a.text("install"), " /g ");  // never trimmed
    EXPECT_TRUE(a.flag("on"));
    EXPECT_EQ(a.optional_text("theme"), std::nullopt);   // null is none
    EXPECT_EQ(a.optional_text("onPlay"), std::nullopt);  // absent is none
    EXPECT_EQ(a.optional_flag("mods"), false);
    EXPECT_EQ(a.optional_flag("cheats"), std::nullopt);
    EXPECT_EQ(a.optional_texts("disabledMods"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.optional_texts("other"), std::nullopt);
    EXPECT_FALSE(a.failed());
}

// Messages name the argument and command and describe the wrong value: integers in backticks,
// strings in double quotes, objects as map, arrays as sequence. A payload that is not an object
// has no keys, so install is missing.
TEST(Args, Rejections) {
    struct Case {
        const char* payload;
        const char* error;
    } cases[] = {
        {R"({})", "missing argument `install` for command `cmd`"},
        {R"({"install":null})",
         "invalid argument `install` for command `cmd`: invalid type: null, expected a string"},
        {R"({"install":5})",
         "invalid argument `install` for command `cmd`: invalid type: integer `5`, expected a string"},
        {R"({"install":"x","on":"true"})",
         "invalid argument `on` for command `cmd`: invalid type: string \"true\", expected a boolean"},
        {R"({"install":"x","on":1})",
         "invalid argument `on` for command `cmd`: invalid type: integer `1`, expected a boolean"},
        {R"({"install":"x","on":true,"mods":"true"})",
         "invalid argument `mods` for command `cmd`: invalid type: string \"true\", expected a boolean"},
        {R"({"install":"x","on":true,"list":{}})",
         "invalid argument `list` for command `cmd`: invalid type: map, expected a sequence"},
        {R"({"install":"x","on":true,"list":["a",1]})",
         "invalid argument `list` for command `cmd`: invalid type: integer `1`, expected a string"},
        {R"([1,2])", "missing argument `install` for command `cmd`"},  // not an object: no keys
        {R"("text")", "missing argument `install` for command `cmd`"},
    };
    for (const auto& c : cases) {
        Payload payload = args(c.payload);
        Args a("cmd", payload);
        // The reads run in this fixed order and only the first failure is reported, so each case
        // lets every earlier read succeed.
        a.text("install");
        a.flag("on");
        a.optional_flag("mods");
        a.optional_texts("list");
        ASSERT_TRUE(a.failed()) << c.payload;
        EXPECT_EQ(a.rejection().text, c.error) << c.payload;
    }
}

// Quoted strings are cut to at most 64 bytes on a character boundary. The é occupies bytes 63 and
// 64, past the cut, so only the 63 a's are quoted, followed by an ellipsis.
TEST(Args, LongWrongTypedTextIsQuotedOnlyInPart) {
    // 63 plain bytes, then a two-byte character across the cut, then 10 MB.
    const std::string sent = std::string(63, 'a') + "\xC3\xA9" + std::string(10 << 20, 'b');
    Payload payload{false, json{{"on", sent}}, {}};
    Args a("cmd", payload);
    a.flag("on");
    EXPECT_EQ(a.rejection().text, "invalid argument `on` for command `cmd`: invalid type: string \"" +
                                      std::string(63, 'a') + "\"\u2026, expected a boolean");
    // Exactly the limit is still quoted whole.
    Payload whole{false, json{{"on", std::string(64, 'c')}}, {}};
    Args b("cmd", whole);
    b.flag("on");
    EXPECT_EQ(b.rejection().text, "invalid argument `on` for command `cmd`: invalid type: string \"" +
                                      std::string(64, 'c') + "\", expected a boolean");
}

// keepSaves is missing and keepMods has the wrong type, yet saves, the first read to fail, is the
// one reported.
TEST(Args, FirstFailureInReadingOrderWins) {
    Payload payload = args(R"({"install":"x","saves":1,"keepMods":"no"})");
    Args a("uninstall", payload);
    a.text("install");
    a.text("saves");
    a.flag("keepSaves");
    a.flag("keepMods");
    EXPECT_EQ(a.rejection().text,
              "invalid argument `saves` for command `uninstall`: invalid type: integer `1`, expected a string");
}

// Raw bytes have no named keys, so every read fails, even an optional one that would accept a
// missing key.
TEST(Args, RawBytesCannotBeRead) {
    Payload payload{true, nullptr, "\x01\x02"};
    Args a("open_link", payload);
    a.text("which");
    EXPECT_EQ(a.rejection().text, "command `open_link` got raw bytes where it expects the argument `which`");
    Args optional("play", payload);
    optional.optional_flag("mods");
    EXPECT_TRUE(optional.failed());
}

// record<T> accepts an object by field name, ignoring unknown fields, or an array by position. A
// missing field such as kind makes the read fail with that field named.
TEST(Args, RecordsInBothShapes) {
    Payload object = args(R"({"req":{"mode":"files","paths":{"base":"/b.nsp"},"unknown":1}})");
    Args a("check_game", object);
    Request request = a.record<Request>("req");
    ASSERT_FALSE(a.failed()) << a.rejection().text;
    EXPECT_EQ(request.mode, "files");
    EXPECT_EQ(request.paths.at("base"), "/b.nsp");

    Payload positional = args(R"({"req":["folders",{}]})");
    Args b("check_game", positional);
    EXPECT_EQ(b.record<Request>("req").mode, "folders");
    EXPECT_FALSE(b.failed());

    Payload lacking = args(R"({"form":{"often":"once"}})");
    Args c("save_report", lacking);
    c.record<ReportForm>("form");
    ASSERT_TRUE(c.failed());
    EXPECT_TRUE(c.rejection().text.starts_with("invalid argument `form` for command `save_report`: "))
        << c.rejection().text;
    EXPECT_NE(c.rejection().text.find("`kind`"), std::string::npos) << c.rejection().text;
}

}  // namespace
}  // namespace orvex
