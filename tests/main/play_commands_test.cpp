// The page's commands for themes, game settings, saves, reports and the saved
// state, through the launcher's command table: argument reading and replies.
#include "main/dispatcher.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// One reply as the responder saw it: whether the command resolved or rejected, and the JSON text
// it carried. The defaults are what a test sees when no reply arrived.
struct Answered {
    bool resolved = false;
    std::string text;
};

// Each test gets a fresh fake app, runtime and temporary root. The two ScopedEnv members are set
// while the fixture lives: one puts the saved-state file under the root, the other sets
// ORVEX_REPORT_OPEN to 0.
class PlayCommands : public ::testing::Test {
protected:
    testing::FakeApp app;
    Runtime runtime;
    TempDir root;
    ScopedEnv state{"ORVEX_LAUNCHER_STATE", (root / "state" / "launcher.json").string()};
    ScopedEnv open{"ORVEX_REPORT_OPEN", "0"};

    // A false return from shutdown within ten seconds fails the test.
    void TearDown() override { EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10))); }

    // Every command here is synchronous: it is answered before dispatch returns.
    Answered call(const std::string& name, const char* payload) {
        Answered answered;
        // The payload is parsed from the literal, so a malformed literal throws here, before
        // dispatch is reached.
        Invocation invocation{name, Payload{false, nlohmann::json::parse(payload), {}}, nullptr};
        // The lambda captures the local `answered` by reference. The reply must therefore arrive
        // before call returns; a reply after that would write to a dead local.
        invocation.responder = std::make_shared<Responder>([&](bool resolved, std::string text) {
            answered = {resolved, std::move(text)};
        });
        // dispatch returns true when it finds the name; the name is added to the failure message.
        EXPECT_TRUE(dispatch(command_table(), invocation, app, runtime)) << name;
        // Dropping the responder here releases the invocation's hold on the lambda that refers to
        // the local.
        invocation.responder.reset();
        return answered;
    }

    std::string install() const { return (root / "install").string(); }
};

TEST_F(PlayCommands, ThemesAndState) {
    app.resources = root / "resources";
    write_file(root / "resources" / "themes" / "mint.css", "/* name: Mint */\n.x{}\n");
    auto themes = call("list_themes", "{}");
    EXPECT_TRUE(themes.resolved);
    EXPECT_EQ(themes.text, R"([{"id":"recomp","name":"ORVEX Recomp"},{"id":"mint","name":"Mint"}])");
    EXPECT_EQ(call("read_theme", R"({"id":"mint"})").text, R"("/* name: Mint */\n.x{}\n")");
    auto refused = call("read_theme", R"({"id":"../mint"})");
    EXPECT_FALSE(refused.resolved);
    EXPECT_EQ(refused.text, R"("not a theme")");

    // No launcher.json exists under the temporary root, so load_state resolves with JSON null
    // rather than an empty state.
    auto state = call("load_state", "{}");
    EXPECT_TRUE(state.resolved);
    EXPECT_EQ(state.text, "null");
}

TEST_F(PlayCommands, SettingsArgumentsAreReadBeforeAnythingChanges) {
    write_file(root / "install" / "settings.ini", "ORVEX_CHEAT_CRANK=1\n");
    const std::string without_saves = R"({"install":")" + install() + R"(","key":"ORVEX_CHEAT_CRANK","on":false})";
    // With `saves` left out the call is rejected, the missing argument is named in backticks, and
    // settings.ini keeps its line.
    auto missing = call("set_game_cheat", without_saves.c_str());
    EXPECT_FALSE(missing.resolved);
    EXPECT_NE(missing.text.find("`saves`"), std::string::npos) << missing.text;
    EXPECT_EQ(read_file(root / "install" / "settings.ini"), "ORVEX_CHEAT_CRANK=1\n");

    const std::string ask = R"({"install":")" + install() + R"(","saves":"install"})";
    // game_cheats lists the keys that settings.ini sets to 1. Only the start and end of the reply
    // are checked, so the `running` value may be either.
    auto cheats = call("game_cheats", ask.c_str());
    EXPECT_TRUE(cheats.resolved);
    EXPECT_TRUE(cheats.text.starts_with(R"({"running":)")) << cheats.text;
    EXPECT_TRUE(cheats.text.ends_with(R"(,"on":["ORVEX_CHEAT_CRANK"]})")) << cheats.text;
    // settings.ini has no full-screen key, so the answer is false.
    EXPECT_EQ(call("game_full_screen", ask.c_str()).text, "false");

    const std::string bad_flag = R"({"install":")" + install() + R"(","saves":"install","full":"true"})";
    // A string "true" where a boolean is expected is rejected, and the file is again left
    // unchanged.
    EXPECT_FALSE(call("set_game_full_screen", bad_flag.c_str()).resolved);
    EXPECT_EQ(read_file(root / "install" / "settings.ini"), "ORVEX_CHEAT_CRANK=1\n");
}

TEST_F(PlayCommands, ReportsAndSaves) {
    // The form object has no `kind`, so the call is rejected before "/nowhere" is used. The reply
    // begins with the usual invalid-argument wording.
    auto no_kind = call("save_report", R"({"install":"/nowhere","saves":"install",
        "form":{"often":"","text":"","log":false,"save":false,"buildLog":false},"send":false})");
    EXPECT_FALSE(no_kind.resolved);
    EXPECT_TRUE(no_kind.text.starts_with(R"("invalid argument `form` for command `save_report`: )")) << no_kind.text;

    // Here `form` is a six-element array in place of an object, and it is accepted. The reply is
    // the new report's path inside the install's reports folder.
    const std::string report = R"({"install":")" + install() + R"(","saves":"install",
        "form":["Bug","Once","Text",false,false,false],"send":false})";
    auto saved = call("save_report", report.c_str());
    ASSERT_TRUE(saved.resolved) << saved.text;
    EXPECT_NE(saved.text.find("/reports/orvex_report_"), std::string::npos);

    const std::string github = R"({"install":")" + install() + R"(","form":{"kind":"","often":"","text":"",
        "log":false,"save":false,"buildLog":false}})";
    // This payload has no `saves` and still resolves with null.
    EXPECT_EQ(call("open_report_github", github.c_str()).text, "null");
    // A zip inside the install's reports folder is still refused with "not a report". Only the
    // reply text is checked here.
    EXPECT_EQ(call("show_report", R"({"install":"/a","zip":"/a/reports/x.zip"})").text, R"("not a report")");
    EXPECT_EQ(call("move_saves", R"({"install":"/a","to":"elsewhere"})").text, R"("unknown place")");
}

TEST_F(PlayCommands, PlayRejectsAWrongTypeBeforeTheGameStarts) {
    const auto game = root / "install" / "work" / "build" / "orvex";
    testing::place_standin_game(game, "exit 0\n");
    // `mods` sent as the string "true" is rejected before launch. The test reads the absence of
    // orvex.started beside the game as proof that it never ran, and there are no window calls.
    const std::string string_flag = R"({"install":")" + install() + R"(","mods":"true"})";
    auto rejected = call("play", string_flag.c_str());
    EXPECT_FALSE(rejected.resolved);
    EXPECT_NE(rejected.text.find("`mods`"), std::string::npos) << rejected.text;
    EXPECT_FALSE(std::filesystem::exists(game.parent_path() / "orvex.started"));
    EXPECT_TRUE(app.window_calls().empty());

    // Null is the same as leaving the flag out; "close" ends the launcher and
    // starts no watcher.
    const std::string with_null = R"({"install":")" + install() + R"(","mods":null,"onPlay":"close"})";
    auto started = call("play", with_null.c_str());
    EXPECT_TRUE(started.resolved) << started.text;
    EXPECT_EQ(started.text, "null");
    // "close" leaves an exit code of 0 on the fake app.
    EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
}  // namespace orvex
