/*
 * Tests how a command answers the page and how chooser options from the page are read. Responder
 * gives its callback a success flag and JSON text, at most once, and rejects from its destructor
 * when no answer came.
 */
#include "shell/invocation.h"

#include "shell/file_chooser.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvex {
namespace {

struct Answer {
    bool resolved;
    std::string text;
};

// Only the first answer reaches the callback. The later calls and leaving the scope add nothing,
// and resolve's text passes as given, key order included.
TEST(Responder, AnswersExactlyOnce) {
    std::vector<Answer> answers;
    {
        Responder responder([&](bool ok, std::string text) { answers.push_back({ok, std::move(text)}); });
        responder.resolve(R"({"b":1,"a":2})");
        responder.reject("too late");
        responder.resolve("null");
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].resolved);
    EXPECT_EQ(answers[0].text, R"({"b":1,"a":2})");
}

// reject wraps its message as a JSON string, escaping the inner quotes.
TEST(Responder, ErrorIsSentAsAJsonString) {
    std::vector<Answer> answers;
    Responder responder([&](bool ok, std::string text) { answers.push_back({ok, std::move(text)}); });
    responder.reject("Close the game \"first\".");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].resolved);
    EXPECT_EQ(answers[0].text, R"("Close the game \"first\".")");
}

TEST(Responder, DroppedWithoutAnswerRejects) {
    std::vector<Answer> answers;
    { Responder responder([&](bool ok, std::string text) { answers.push_back({ok, std::move(text)}); }); }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].resolved);
    EXPECT_EQ(answers[0].text, R"("the command ended without an answer")");
}

// An option is taken only when it has the expected JSON type; otherwise the default stays.
// Non-string extensions and non-object filters are dropped, a filter with a non-string name keeps
// an empty name, and null input gives all defaults.
TEST(FileChooser, OptionsOfWrongTypesKeepTheirDefaults) {
    auto options = chooser_options(nlohmann::json::parse(
        R"({"title":"Choose","directory":true,"multiple":false,
            "filters":[{"name":"Game","extensions":["nsp","XCI",3]},"junk",{"name":5}]})"));
    EXPECT_EQ(options.title, "Choose");
    EXPECT_TRUE(options.directory);
    ASSERT_EQ(options.filters.size(), 2u);
    EXPECT_EQ(options.filters[0].name, "Game");
    EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"nsp", "XCI"}));
    EXPECT_EQ(options.filters[1].name, "");

    auto odd = chooser_options(nlohmann::json::parse(R"({"title":1,"directory":"yes","filters":{}})"));
    EXPECT_EQ(odd.title, "");
    EXPECT_FALSE(odd.directory);
    EXPECT_TRUE(odd.filters.empty());
    EXPECT_TRUE(chooser_options(nullptr).filters.empty());
}

// Each extension yields a lowercase and an uppercase pattern whatever case it came in. When the
// two are the same, as for digits, only one is given, and "*" gets no "*." prefix.
TEST(FileChooser, ExtensionsMatchInBothLetterCases) {
    EXPECT_EQ(extension_patterns("nsp"), (std::vector<std::string>{"*.nsp", "*.NSP"}));
    EXPECT_EQ(extension_patterns("Keys"), (std::vector<std::string>{"*.keys", "*.KEYS"}));
    EXPECT_EQ(extension_patterns("7z"), (std::vector<std::string>{"*.7z", "*.7Z"}));
    EXPECT_EQ(extension_patterns("42"), (std::vector<std::string>{"*.42"}));
    EXPECT_EQ(extension_patterns("*"), (std::vector<std::string>{"*"}));
}

}  // namespace
}  // namespace orvex
