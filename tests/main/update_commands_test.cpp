// The update, news, disk space, shortcut and uninstall commands through the
// real dispatcher: their arguments, their kinds and the shape of their answers.
#include "main/dispatcher.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/test_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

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
    // Shutdown has to finish within ten seconds. A command that left background work running fails
    // the test here rather than leaking into the next one.
    void TearDown() override { EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10))); }

    // Dispatches one command by name and blocks until its responder fires. The promise is shared
    // with the responder lambda so it stays alive however late, or on whatever thread, the answer
    // comes. A false return from dispatch is reported with the command's name. If the responder
    // never fires, get() waits forever.
    Answer call(const char* name, const std::string& payload) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answered = promise->get_future();
        Invocation invocation;
        invocation.name = name;
        // The payload text must be valid JSON; nlohmann::json::parse throws on anything else, so
        // each case string has to parse.
        invocation.payload = Payload{false, nlohmann::json::parse(payload), {}};
        invocation.responder = std::make_shared<Responder>(
            [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
        EXPECT_TRUE(dispatch(command_table(), invocation, app, runtime)) << name;
        return answered.get();
    }
    // Gives the install folder path as a JSON string literal, quoted and escaped, ready to splice
    // into a payload at a value position.
    std::string install() const { return nlohmann::json(dir.text() + "/install").dump(); }
};

TEST_F(UpdateCommands, AnswersAndRefusals) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    struct Case {
        const char* command;
        std::string payload;
        bool resolved;
        std::string text;
    };
    // A well-formed 64-character hex digest for the download cases.
    const std::string sha(64, 'a');
    // Each row gives the command, its payload, whether it resolves, and the exact JSON text of the
    // answer. A type error names both the argument and the command. An empty disk_space path and a
    // game_news request answer null. Download, release page and installer requests whose target
    // has not been checked are refused with short quoted strings.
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

// Folders named like df's options lie in the working folder (open_folder once made
// such folders there): a path that is not absolute is never measured.
TEST_F(UpdateCommands, DiskSpaceMeasuresAbsolutePathsOnly) {
    // The working folder is saved so that it can be put back before the temporary folder goes
    // away.
    const std::filesystem::path before = std::filesystem::current_path();
    // Folders named like command-line options really exist in the working folder. A relative path
    // passed on unchanged would therefore name a real folder, or be read as an option.
    for (const char* name : {"--help", "-a", "--total", "here"}) std::filesystem::create_directories(dir / name);
    std::filesystem::current_path(dir.path());
    std::vector<std::string> answers;
    // Every relative form is tried: option-like names, a plain name, a missing child, ".", "" and
    // "-". Each must answer null, even though most of them name an existing folder here.
    for (const char* path : {"--help", "-a", "--total", "here", "here/missing", ".", "", "-"})
        answers.push_back(call("disk_space", nlohmann::json{{"path", path}}.dump()).text);
    std::filesystem::current_path(before);
    for (const auto& answer : answers) EXPECT_EQ(answer, "null");

    // An absolute path whose tail does not exist yet is still measured. The answer is a free-space
    // object whose drive is the root mount.
    const Answer absolute = call("disk_space", nlohmann::json{{"path", dir.text() + "/--help/not/yet"}}.dump());
    EXPECT_TRUE(absolute.text.starts_with(R"({"free":)")) << absolute.text;
    EXPECT_TRUE(absolute.text.ends_with(R"(,"drive":"/"})")) << absolute.text;
}

TEST_F(UpdateCommands, NoShortcutToAProgramPathWithAPercentSign) {
    // The launcher's program path comes from APPIMAGE here. A % in that path makes the start-menu
    // shortcut request fail, and no .desktop file is left in the data folder.
    ScopedEnv image("APPIMAGE", dir.text() + "/100%/launcher");
    const Answer answer = call("make_shortcuts", R"({"state":{"install":"/g","mode":"files","paths":{},"saves":"install",)"
                                                 R"("fsr":false,"dlss":false,"freeUp":false,"desktop":false,"startMenu":true}})");
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text, R"("A shortcut can't point to a program whose path has a % sign in it.")");
    EXPECT_FALSE(std::filesystem::exists(dir / "data/applications/orvex-recomp.desktop"));
}

// A download never lands in, or cleans, a store reached through a link below
// the install folder; the refusal comes before anything is fetched.
TEST_F(UpdateCommands, NoDownloadThroughALinkBelowTheInstallFolder) {
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    const std::string sha(64, 'a');
    const std::filesystem::path root = dir / "install", outside = dir / "outside";
    // There are two layouts: either the whole builder folder is a link, or only builder/game is.
    // Each pass clears both trees, seeds the outside target with an unpack folder and a partial
    // download, then links root/link to outside/link.
    for (const char* link : {"builder", "builder/game"}) {
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(outside);
        testing::write_file(outside / "builder/game/1.2.3.unpack/mine.txt", "mine");
        testing::write_file(outside / "builder/game/1.2.3.zip.part", "mine");
        std::filesystem::create_directories((root / link).parent_path());
        std::filesystem::create_directory_symlink(outside / link, root / link);
        // The URL lies under the fixture's release base, so the address itself is accepted. The
        // answer is the OS text for a symbolic-link loop.
        const Answer answer = call("download_game_update", R"({"install":)" + install() +
                                                               R"(,"version":"1.2.3","url":"http://127.0.0.1:9/Quennel/)"
                                                               R"(ORVEXRecomp/releases/download/v1.2.3/orvexrecomp-game-)"
                                                               R"(1.2.3.zip","sha256":")" + sha + R"(","notes":""})");
        EXPECT_EQ(answer.text, nlohmann::json("Too many levels of symbolic links (os error 40)").dump()) << link;
        // The seeded files keep their contents, so nothing outside was cleaned or overwritten
        // through the link.
        EXPECT_EQ(testing::read_file(outside / "builder/game/1.2.3.unpack/mine.txt"), "mine") << link;
        EXPECT_EQ(testing::read_file(outside / "builder/game/1.2.3.zip.part"), "mine") << link;
    }
}

TEST_F(UpdateCommands, BuildGuards) {
    // Marks a build as running in the fake app's shared state. Each of the three commands below
    // then answers with its own "A build is running" message.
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
