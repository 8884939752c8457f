/*
 * Tests the record reader and writer. read_record_text parses JSON text and read_record takes an
 * already parsed nlohmann value. Both accept either an object keyed by field name or a positional
 * array in field order, and return a result that converts to false and carries error() text when
 * refused. The tests pin the exact refusal messages and the defaults a read gives to fields left
 * out. They also pin the key order and layout that to_json writes through compact_json and
 * pretty_json. Damaged, cut or over-nested text must be refused or read without throwing.
 */
#include "ready/records.h"

#include "common/json_parse.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

using json = nlohmann::json;

// Holds only the nine leading fields, which a read cannot do without; the other nine of State's 18
// take their reading defaults. Tests splice extra members in front with kRequiredState + 1, which
// skips the opening brace so a prefix like "{\"x\":1," closes back into one object.
const char* const kRequiredState =
    R"({"install":"/games/o4","mode":"files","paths":{"base":"/d/base.nsp"},"saves":"install",)"
    R"("fsr":true,"dlss":false,"freeUp":false,"desktop":true,"startMenu":false})";

// The error of reading `text`, or "" when it reads.
template <class R>
std::string text_error(std::string_view text) {
    const auto read = read_record_text<R>(text);
    return read ? std::string() : read.error();
}

// Like text_error, but parses first with json::parse, which throws on text that is not one JSON
// value. So it is only paired with texts that parse.
template <class R>
std::string value_error(std::string_view text) {
    const auto read = read_record<R>(json::parse(text));
    return read ? std::string() : read.error();
}

// The reading defaults are not all false or empty: onPlay is "hide" and mods, controlsHint and
// cheats are true. Compare State::all_empty below, which writes them false and "".
TEST(ReadRecord, RequiredOnlyStateTakesTheReadingDefaults) {
    const auto state = read_record_text<State>(kRequiredState);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->install, "/games/o4");
    EXPECT_EQ(state->paths, (PathMap{{"base", "/d/base.nsp"}}));
    EXPECT_TRUE(state->fsr);
    EXPECT_TRUE(state->desktop);
    EXPECT_FALSE(state->originalsOffered);
    EXPECT_EQ(state->onPlay, "hide");
    EXPECT_TRUE(state->mods);
    EXPECT_FALSE(state->showLog);
    EXPECT_TRUE(state->controlsHint);
    EXPECT_TRUE(state->cheats);
    EXPECT_FALSE(state->straightToGame);
    EXPECT_TRUE(state->disabledMods.empty());
    EXPECT_EQ(state->icon, std::nullopt);

    // The same from a parsed value and from the positional shape.
    const auto from_value = read_record<State>(json::parse(kRequiredState));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, *state);
    // Nine positional elements are enough; the eight- and nineteen-element cases below are
    // refused, so a positional read takes the required prefix up to every field.
    const auto positional = read_record_text<State>(
        R"(["/games/o4","files",{"base":"/d/base.nsp"},"install",true,false,false,true,false])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, *state);
}

// Every field is written, defaulted ones too, in declaration order rather than the order read,
// with an absent icon written as null.
TEST(ReadRecord, WrittenAgainHasEveryKeyInFieldOrder) {
    const auto state = read_record_text<State>(kRequiredState);
    ASSERT_TRUE(state);
    EXPECT_EQ(compact_json(to_json(*state)),
              R"({"install":"/games/o4","mode":"files","paths":{"base":"/d/base.nsp"},"saves":"install",)"
              R"("fsr":true,"dlss":false,"freeUp":false,"desktop":true,"startMenu":false,)"
              R"("originalsOffered":false,"onPlay":"hide","mods":true,"showLog":false,"controlsHint":true,)"
              R"("cheats":true,"straightToGame":false,"disabledMods":[],"icon":null})");
}

// install holds a quote, a backslash and a newline to exercise escaping. disabledMods keeps its
// duplicate and its order, and both the compact and the pretty text must read back equal to the
// value written.
TEST(ReadRecord, StateRoundTrips) {
    State state = State::all_empty();
    state.install = "/g \"x\"\\\n";
    state.paths = {{"exefs", "/e"}, {"romfs", "/r"}, {"keys", ""}};
    state.onPlay = "close";
    state.dlss = true;
    state.disabledMods = {"b", "a", "b"};
    state.icon = "/g/work/icon/icon.png";
    for (const auto& text : {compact_json(to_json(state)), pretty_json(to_json(state))}) {
        const auto read = read_record_text<State>(text);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, state);
    }
}

// A duplicated unknown key ("extra" twice) is accepted here, while a duplicated known field is
// refused further down.
TEST(ReadRecord, AcceptedValues) {
    // Unknown keys of any JSON are skipped; a key in other letter case is unknown.
    auto state = read_record_text<State>(
        R"({"Mods":false,"extra":{"a":[1,{"b":null}]},"extra":2,)" + std::string(kRequiredState + 1));
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(state->mods);
    // A null icon reads as absent, whereas null for onPlay, mods or disabledMods is refused below.
    // onPlay takes any string, so "keep" is not checked against a list.
    state = read_record_text<State>(R"({"icon":null,"onPlay":"keep","disabledMods":["a","A"],)" +
                                    std::string(kRequiredState + 1));
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->icon, std::nullopt);
    EXPECT_EQ(state->onPlay, "keep");
    EXPECT_EQ(state->disabledMods, (std::vector<std::string>{"a", "A"}));

    // Plan's fresh is not in the text and reads as false.
    const auto plan = read_record_text<Plan>(
        R"({"mode":"folders","paths":{},"install":"/i","fsr":false,"dlss":true,"saves":"appdata"})");
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_FALSE(plan->fresh);
    EXPECT_TRUE(plan->dlss);

    // crashLog and crashCode are optional. The eight-element positional form carries them as its
    // last two slots, and both ends of the i32 range are read.
    struct FormCase { const char* text; std::optional<std::string> log; std::optional<int32_t> code; };
    const FormCase forms[] = {
        {R"({"kind":"k","often":"o","text":"t","log":true,"save":false,"buildLog":false})", {}, {}},
        {R"({"kind":"k","often":"o","text":"t","log":true,"save":false,"buildLog":false,"crashLog":null,"crashCode":null})", {}, {}},
        {R"({"kind":"k","often":"o","text":"t","log":true,"save":false,"buildLog":false,"crashLog":"/l","crashCode":-1})", "/l", -1},
        {R"(["k","o","t",true,false,false,null,-2147483648])", {}, -2147483648},
        {R"(["k","o","t",true,false,false,"x",2147483647])", "x", 2147483647},
    };
    for (const auto& c : forms) {
        const auto form = read_record_text<ReportForm>(c.text);
        ASSERT_TRUE(form) << c.text << ": " << form.error();
        EXPECT_EQ(form->crashLog, c.log) << c.text;
        EXPECT_EQ(form->crashCode, c.code) << c.text;
    }

    // lastPlayed may be left out or null, and seconds takes the full u64 range. Keys may come in
    // any order, and whitespace may surround the value.
    struct PlayedCase { const char* text; std::optional<uint64_t> last; uint64_t seconds; };
    const PlayedCase played[] = {
        {R"({"install":"/i","seconds":0})", {}, 0},
        {R"({"install":"/i","lastPlayed":null,"seconds":7})", {}, 7},
        {R"( {"seconds":18446744073709551615,"lastPlayed":1700000000,"install":"/i"} )", 1700000000,
         18446744073709551615u},
        {" \t\r\n[\"/i\",5,6]\n", 5, 6},
    };
    for (const auto& c : played) {
        const auto record = read_record_text<Played>(c.text);
        ASSERT_TRUE(record) << c.text << ": " << record.error();
        EXPECT_EQ(record->lastPlayed, c.last) << c.text;
        EXPECT_EQ(record->seconds, c.seconds) << c.text;
    }
    // Goes through read_record with a value built in code, so the text parser plays no part.
    const auto request = read_record<Request>(json{{"mode", "files"}, {"paths", {{"keys", "/k"}}}});
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->paths.at("keys"), "/k");
}

// The same refusal from a text and, where the text parses as one value, from the value.
TEST(ReadRecord, RefusedValues) {
    const std::string rest = std::string(kRequiredState + 1);
    struct Case {
        std::string (*read_text)(std::string_view);
        std::string (*read_value)(std::string_view);
        std::string text;
        std::string error;
    };
    // Puts the member under test first and then every required field, so the refusal can only come
    // from that member.
    const auto state = [](std::string members) { return "{" + members + ",\"install\":\"/i\",\"mode\":\"files\"," +
        R"("paths":{},"saves":"install","fsr":true,"dlss":false,"freeUp":false,"desktop":true,"startMenu":false})"; };
    const auto played = [](std::string seconds) { return R"({"install":"/i","seconds":)" + seconds + "}"; };
    const auto form = [](std::string code) {
        return R"({"kind":"k","often":"o","text":"t","log":true,"save":false,"buildLog":false,"crashCode":)" + code + "}";
    };
    // Each pair runs one text through the text reader and the value reader; the loop at the end
    // expects the same message from both.
    const auto S = std::pair{&text_error<State>, &value_error<State>};
    const auto P = std::pair{&text_error<Played>, &value_error<Played>};
    const auto F = std::pair{&text_error<ReportForm>, &value_error<ReportForm>};
    const auto L = std::pair{&text_error<Plan>, &value_error<Plan>};
    const auto R = std::pair{&text_error<Request>, &value_error<Request>};
    // Where several fields are missing, as with mode and fsr in the first case, the one reported
    // is mode. A type error inside a member is reported even when required fields are also
    // missing. A positional length error names the full count, 18, even though nine would be read.
    // 1e3 is reported in its float form, 1000.0.
    const std::vector<std::tuple<std::pair<std::string (*)(std::string_view), std::string (*)(std::string_view)>,
                                 std::string, std::string>>
        cases = {
            {S, R"({"install":"/i","paths":{},"saves":"install","dlss":false,"freeUp":false,"desktop":true,"startMenu":false})",
             "missing field `mode`"},
            {S, R"({"Install":"/i","mode":"files","paths":{},"saves":"install","fsr":true,"dlss":false,"freeUp":false,"desktop":true,"startMenu":false})",
             "missing field `install`"},
            {S, state(R"("onPlay":null)"), "invalid type: null, expected a string"},
            {S, state(R"("mods":null)"), "invalid type: null, expected a boolean"},
            {S, state(R"("disabledMods":null)"), "invalid type: null, expected a sequence"},
            {S, state(R"("cheats":"true")"), "invalid type: string \"true\", expected a boolean"},
            {S, state(R"("cheats":1)"), "invalid type: integer `1`, expected a boolean"},
            {S, state(R"("disabledMods":["a",2])"), "invalid type: integer `2`, expected a string"},
            {S, state(R"("disabledMods":"a")"), "invalid type: string \"a\", expected a sequence"},
            {S, state(R"("icon":false)"), "invalid type: boolean `false`, expected a string"},
            {S, R"({"paths":{"base":null}})", "invalid type: null, expected a string"},
            {S, R"({"paths":["/a"]})", "invalid type: sequence, expected a map"},
            {S, R"({"install":{}})", "invalid type: map, expected a string"},
            {S, R"(["/i","files",{},"install",true,false,false,true])", "invalid length 8, expected struct State with 18 elements"},
            {S, R"(["/i","files",{},"install",true,false,false,true,false,false,"hide",true,false,true,true,false,[],null,1])",
             "invalid length 19, expected struct State with 18 elements"},
            {S, "[]", "invalid length 0, expected struct State with 18 elements"},
            {S, R"(["/i","files",{},"install",true,false,false,true,false,false,null])", "invalid type: null, expected a string"},
            {S, R"("x")", "invalid type: string \"x\", expected struct State"},
            {S, "null", "invalid type: null, expected struct State"},
            {S, "12.5", "invalid type: floating point `12.5`, expected struct State"},
            {P, played("-5"), "invalid value: integer `-5`, expected u64"},
            {P, played("12.0"), "invalid type: floating point `12.0`, expected u64"},
            {P, played("1e3"), "invalid type: floating point `1000.0`, expected u64"},
            {P, played("\"5\""), "invalid type: string \"5\", expected u64"},
            {P, R"({"install":"/i","seconds":0,"lastPlayed":-1})", "invalid value: integer `-1`, expected u64"},
            {P, R"({"install":"/i"})", "missing field `seconds`"},
            {P, R"(["/i",null])", "invalid length 2, expected struct Played with 3 elements"},
            {F, form("2147483648"), "invalid value: integer `2147483648`, expected i32"},
            {F, form("-2147483649"), "invalid value: integer `-2147483649`, expected i32"},
            {F, form("1.5"), "invalid type: floating point `1.5`, expected i32"},
            {F, R"(["k","o","t",true,false])", "invalid length 5, expected struct ReportForm with 8 elements"},
            {L, R"({"mode":"files","paths":{},"install":"/i","fsr":true,"dlss":true})", "missing field `saves`"},
            {L, R"(["files",{},"/i",true,true,"install",false,1])", "invalid length 8, expected struct Plan with 7 elements"},
            {R, R"({"mode":"files"})", "missing field `paths`"},
            {R, R"(["files"])", "invalid length 1, expected struct Request with 2 elements"},
            {R, "true", "invalid type: boolean `true`, expected struct Request"},
        };
    for (const auto& [readers, text, error] : cases) {
        EXPECT_EQ(readers.first(text), error) << text;
        EXPECT_EQ(readers.second(text), error) << text;
    }
}

// A known field given twice is refused by the text reader; the value reader never sees duplicates
// because parsing has already merged them.
TEST(ReadRecord, TextsThatAreNotOneRecord) {
    const std::string whole = kRequiredState;
    EXPECT_EQ(text_error<State>(R"({"install":"/a",)" + whole.substr(1)), "duplicate field `install`");
    EXPECT_EQ(text_error<Played>(R"({"seconds":1,"install":"/i","seconds":1})"), "duplicate field `seconds`");
    // Refused: empty or blank text, two values or trailing junk, a trailing comma, bytes before
    // the value, an unbalanced brace, a byte and an escape that are not valid text, a comment, and
    // single quotes.
    const std::string refused[] = {
        "", "   ", whole + whole, whole + " x", whole + ",", "\xEF\xBB\xBF" + whole, "{" + whole,
        R"({"install":"/i\xff"})", R"({"install":"\ud800"})", "[\"/i\",1,2] // note", "{'install':1}",
    };
    for (const auto& text : refused) EXPECT_NE(text_error<State>(text), "") << text;
    // Spaces, tabs and CR/LF around the single value are allowed.
    EXPECT_EQ(text_error<State>(" \n" + whole + "\r\n\t "), "");
}

// Every cut shorter than the whole pretty text is refused, since only the full text closes the
// object. The replacements may yield text that still reads, so for those only the absence of a
// throw is checked.
TEST(ReadRecord, NeverThrowsOnDamagedTexts) {
    State state = State::all_empty();
    state.paths = {{"base", "/b"}, {"dlc", "/d"}};
    state.disabledMods = {"m"};
    state.icon = "/i";
    const std::string text = pretty_json(to_json(state));
    // Every cut and every single-byte change is either refused or read; none throws.
    for (size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_NE(text_error<State>(std::string_view(text).substr(0, cut)), "") << cut;
    for (size_t at = 0; at < text.size(); ++at) {
        for (const char replacement : {'\0', '"', '{', ']', '\\', '\xff', '9', '-'}) {
            std::string damaged = text;
            damaged[at] = replacement;
            EXPECT_NO_THROW((void)read_record_text<State>(damaged));
        }
    }
    // An unknown member is read past only when it nests no deeper than any JSON the launcher reads.
    const auto with_member = [&](int depth) {
        return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "," + text.substr(1);
    };
    EXPECT_EQ(text_error<State>(with_member(json_depth_limit - 1)), "");
    EXPECT_EQ(text_error<State>(with_member(json_depth_limit)), "nested more than 512 levels deep");
    EXPECT_EQ(text_error<State>(with_member(100000)), "nested more than 512 levels deep");
    // A run of 100000 opening brackets must be refused rather than bring the test down.
    EXPECT_NE(text_error<State>(std::string(100000, '[')), "");
}

// all_empty writes false and "" everywhere, so it differs from what reading kRequiredState gives.
TEST(WriteRecord, AllEmptyStateIsNotTheReadingDefaults) {
    EXPECT_EQ(compact_json(to_json(State::all_empty())),
              R"({"install":"","mode":"","paths":{},"saves":"","fsr":false,"dlss":false,"freeUp":false,)"
              R"("desktop":false,"startMenu":false,"originalsOffered":false,"onPlay":"","mods":false,)"
              R"("showLog":false,"controlsHint":false,"cheats":false,"straightToGame":false,)"
              R"("disabledMods":[],"icon":null})");
}

// An absent lastPlayed is written as null, and u64's maximum is written as exact digits.
// pretty_json indents by two spaces, puts ": " after keys and ends with no newline.
TEST(WriteRecord, PlayedAndGameCheats) {
    EXPECT_EQ(compact_json(to_json(Played{"/i", std::nullopt, 0})), R"({"install":"/i","lastPlayed":null,"seconds":0})");
    EXPECT_EQ(compact_json(to_json(Played{"/i", 18446744073709551615u, 3})),
              R"({"install":"/i","lastPlayed":18446744073709551615,"seconds":3})");
    EXPECT_EQ(compact_json(to_json(GameCheats{})), R"({"running":false,"on":[]})");
    EXPECT_EQ(compact_json(to_json(GameCheats{true, {"ORVEX_A", "ORVEX_B"}})),
              R"({"running":true,"on":["ORVEX_A","ORVEX_B"]})");
    EXPECT_EQ(pretty_json(to_json(Played{"/i", 5, 6})),
              "{\n  \"install\": \"/i\",\n  \"lastPlayed\": 5,\n  \"seconds\": 6\n}");
}

TEST(WriteRecord, PrettyStateLayout) {
    State state = State::all_empty();
    state.install = "/games/Orvexia 4";
    state.mode = "files";
    state.paths = {{"base", "/d/b.nsp"}, {"keys", "/d/keys"}};
    state.saves = "install";
    state.fsr = true;
    state.onPlay = "hide";
    state.disabledMods = {"Big Hats", "x"};
    EXPECT_EQ(pretty_json(to_json(state)),
              "{\n"
              "  \"install\": \"/games/Orvexia 4\",\n"
              "  \"mode\": \"files\",\n"
              "  \"paths\": {\n"
              "    \"base\": \"/d/b.nsp\",\n"
              "    \"keys\": \"/d/keys\"\n"
              "  },\n"
              "  \"saves\": \"install\",\n"
              "  \"fsr\": true,\n"
              "  \"dlss\": false,\n"
              "  \"freeUp\": false,\n"
              "  \"desktop\": false,\n"
              "  \"startMenu\": false,\n"
              "  \"originalsOffered\": false,\n"
              "  \"onPlay\": \"hide\",\n"
              "  \"mods\": false,\n"
              "  \"showLog\": false,\n"
              "  \"controlsHint\": false,\n"
              "  \"cheats\": false,\n"
              "  \"straightToGame\": false,\n"
              "  \"disabledMods\": [\n"
              "    \"Big Hats\",\n"
              "    \"x\"\n"
              "  ],\n"
              "  \"icon\": null\n"
              "}");
    // Emptied, the map and the array are written inline as {} and [] instead of opening indented
    // blocks.
    state.paths.clear();
    state.disabledMods.clear();
    const std::string empty = pretty_json(to_json(state));
    EXPECT_NE(empty.find("\n  \"paths\": {},\n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\n  \"disabledMods\": [],\n"), std::string::npos) << empty;
}

TEST(WriteRecord, StringEscapes) {
    // The last byte of the first text is a NUL.
    GameCheats cheats{false, {std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f \xC3\xA9 \xE2\x80\xA8", 22), "bad\xff"}};
    EXPECT_EQ(compact_json(to_json(cheats)),
              "{\"running\":false,\"on\":[\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \xC3\xA9 \xE2\x80\xA8\\u0000\","
              "\"bad\xEF\xBF\xBD\"]}");
}

}  // namespace
}  // namespace orvex
