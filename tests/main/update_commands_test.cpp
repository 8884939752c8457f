// The update, news, disk space, shortcut and uninstall commands through the
// real dispatcher: their arguments, their kinds and the shape of their answers.
#include "main/dispatcher.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>

namespace orvex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

struct Answer {
    bool resolved = false;
    std::string text;
};

class UpdateCommands : public ::testing::Test {
protected:
    testing::FakeApp app;
    Runtime runtime;
    TempDir dir, tools;
    ScopedEnv data{"XDG_DATA_HOME", dir.text() + "/data"};
    ScopedEnv home{"HOME", dir.text()};
    ScopedEnv feed{"ORVEX_UPDATE_FEED", std::nullopt};
    ScopedEnv base{"ORVEX_TEST_RELEASE_BASE", "http://127.0.0.1:9"};
    testing::PathFirst path{tools.path()};

    void SetUp() override { testing::write_stand_in(tools.path(), "xdg-user-dir", "echo \"$HOME/Desktop\""); }
    void TearDown() override { EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10))); }

    Answer call(const char* name, const std::string& payload) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answered = promise->get_future();
        Invocation invocation;
        invocation.name = name;
        invocation.payload = Payload{false, nlohmann::json::parse(payload), {}};
        invocation.responder = std::make_shared<Responder>(
            [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
        EXPECT_TRUE(dispatch(command_table(), invocation, app, runtime)) << name;
        return answered.get();
    }
    std::string install() const { return nlohmann::json(dir.text() + "/install").dump(); }
};

TEST_F(UpdateCommands, AnswersAndRefusals) {
    struct Case {
        const char* command;
        std::string payload;
        bool resolved;
        std::string text;
    };
    const std::string sha(64, 'a');
    const Case cases[] = {
        {"check_updates", R"({"install":"/g","built":""})", true,
         R"({"game":null,"launcher":null,"rebuild":null,"rebuild_notes":"","offline":false})"},
        {"check_updates", R"({"install":"/g","built":"","fresh":1})", false,
         R"("invalid argument `fresh` for command `check_updates`: invalid type: integer `1`, expected a boolean")"},
        {"disk_space", R"({"path":""})", true, "null"},
        {"download_game_update",
         R"({"install":"/g","version":"1.2","url":"x","sha256":")" + sha + R"(","notes":""})", false,
         R"("not a game update")"},
        {"download_game_update", R"({"install":"/g","version":"1.2.3","url":"x","sha256":"s"})", false,
         R"("missing argument `notes` for command `download_game_update`")"},
        {"download_launcher_update", R"({"version":"1.7","url":"x","sha256":")" + sha + R"("})", false,
         R"("not a launcher update")"},
        {"game_news", R"({"install":"/g"})", true, "null"},
        {"make_shortcuts", R"({"state":{"install":"/g","mode":"files","paths":{},"saves":"install","fsr":false,)"
                           R"("dlss":false,"freeUp":false,"desktop":false,"startMenu":false}})",
         true, "null"},
        {"open_release_page", R"({"url":"https://example.com/"})", false, R"("not a release page")"},
        {"run_launcher_update", "{}", false, R"("no checked installer")"},
        {"uninstall", R"({"install":"/g","saves":1,"keepSaves":false,"keepShots":false,"keepMods":"no","launcher":false})",
         false, R"("invalid argument `saves` for command `uninstall`: invalid type: integer `1`, expected a string")"},
        {"uninstall_info", R"({"install":)" + install() + R"(,"saves":"install"})", true,
         R"({"game":0,"saves":0,"shots":0,"mods":0,"launcher":false})"},
    };
    for (const auto& c : cases) {
        const Answer answer = call(c.command, c.payload);
        EXPECT_EQ(answer.resolved, c.resolved) << c.command << " " << c.payload;
        EXPECT_EQ(answer.text, c.text) << c.command << " " << c.payload;
    }
}

TEST_F(UpdateCommands, BuildGuards) {
    app.shared_running->running = true;
    const std::string sha(64, 'a');
    EXPECT_EQ(call("download_game_update", R"({"install":"/g","version":"1.2.3","url":"x","sha256":")" + sha +
                                               R"(","notes":""})")
                  .text,
              R"("A build is running. Download the update when it has finished.")");
    EXPECT_EQ(call("download_launcher_update", R"({"version":"1.7.0","url":"x","sha256":")" + sha + R"("})").text,
              R"("A build is running. Update the launcher when it has finished.")");
    EXPECT_EQ(call("uninstall", R"({"install":"/g","saves":"install","keepSaves":false,"keepShots":false,)"
                                R"("keepMods":false,"launcher":false})")
                  .text,
              R"("A build is running. Uninstall when it has finished.")");
}

}  // namespace
}  // namespace orvex
