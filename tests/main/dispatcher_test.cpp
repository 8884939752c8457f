/*
 * Tests the command dispatcher against a small local table and against the launcher's own table.
 * The local table has three commands: a synchronous echo that reads arguments, a synchronous
 * refusal, and an asynchronous command whose work goes through run_blocking. The tests check exact
 * name matching, rejection of bad arguments, reply text, and which thread answers. Each test wraps
 * an invocation in a Call, whose responder fulfils a promise with the outcome, and passes it to
 * dispatch with the fixture's fake app and runtime. body_runs is shared by every test that uses
 * echo, so tests that expect no body run reset it first.
 */
#include "main/dispatcher.h"
#include "main/scripted_replies.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

namespace orvex {
namespace {

using json = nlohmann::ordered_json;

// What one responder received: whether the call resolved, the reply text, and the id of the thread
// that delivered it. The thread id is how tests tell inline answers from answers given by the
// runtime.
struct Answer {
    bool resolved = false;
    std::string text;
    std::thread::id thread;
};

// A call whose answer can be awaited.
struct Call {
    Invocation invocation;
    // The promise is held through a shared_ptr so the responder lambda can keep its own copy, and
    // the promise stays alive for as long as either the Call or the responder does.
    std::shared_ptr<std::promise<Answer>> answer = std::make_shared<std::promise<Answer>>();
    // Declared after answer because members are initialised in declaration order, and the future
    // has to come from the promise that already exists.
    std::future<Answer> answered = answer->get_future();

    Call(std::string name, Payload payload) {
        invocation.name = std::move(name);
        invocation.payload = std::move(payload);
        // A promise accepts set_value only once, so a second reply to the same invocation would
        // throw std::future_error and show up in the test.
        invocation.responder = std::make_shared<Responder>([answer = answer](bool ok, std::string text) {
            answer->set_value({ok, std::move(text), std::this_thread::get_id()});
        });
    }
    // Blocks until the responder has run; the future is consumed by this call, so each Call can be
    // read only once.
    Answer get() { return answered.get(); }
};

// Builds a non-binary payload from JSON text; parse throws on malformed text, so every literal
// given here must be valid JSON.
Payload object(const char* text) { return Payload{false, nlohmann::json::parse(text), {}}; }

// Counts how often echo gets past its argument checks; a test that asserts zero resets it first
// because other tests also run echo.
int body_runs = 0;

constexpr Command test_table[] = {
    {"echo", Command::Kind::sync,
     [](Args& args, App&) -> Reply {
         // Both arguments are read before any check, and args.failed() then decides for the reads
         // together. In BadArgumentRejectsBeforeTheBody the string given for loud makes the second
         // read fail, so the body returns args.rejection() and the counter stays unchanged.
         auto text = args.text("text");
         auto loud = args.optional_flag("loud");
         if (args.failed()) return args.rejection();
         ++body_runs;
         // The alias json is ordered_json, so keys keep insertion order and the reply reads text,
         // loud, alpha as SyncCommandAnswersBeforeReturning expects; a plain nlohmann::json would
         // sort them to alpha, loud, text.
         json reply;
         reply["text"] = text;
         // When loud is absent the key is still written, with null, instead of being left out.
         reply["loud"] = loud ? json(*loud) : json(nullptr);
         reply["alpha"] = 1;
         return reply;
     }},
    {"refuse", Command::Kind::sync, [](Args&, App&) -> Reply { return fail("Close the game first."); }},
    {"later", Command::Kind::async,
     [](Args& args, App&) -> Reply {
         auto n = args.text("n");
         if (args.failed()) return args.rejection();
         // The lambda captures n by value, so the later work owns its text; for n "a" it yields
         // the JSON string "a!".
         return run_blocking([n] { return json(n + "!"); });
     }},
};

class Dispatch : public ::testing::Test {
protected:
    testing::FakeApp app;
    Runtime runtime;
    // Fails the test if work handed to the runtime has not finished within ten seconds, so an
    // async answer that never arrives cannot pass silently.
    void TearDown() override { EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10))); }
};

TEST_F(Dispatch, NamesMatchExactly) {
    body_runs = 0;
    // The spellings differ from echo by case, by a leading or trailing space, by a missing letter
    // or by an extra suffix, and the empty name is included; dispatch must return false for each.
    for (const char* name : {"ECHO", "echo ", " echo", "", "ech", "echo2"}) {
        Call call(name, object(R"({"text":"x"})"));
        EXPECT_FALSE(dispatch(test_table, call.invocation, app, runtime)) << name;
    }
    EXPECT_EQ(body_runs, 0);
}

TEST_F(Dispatch, SyncCommandAnswersBeforeReturningWithKeysInOrder) {
    // The extra key other is ignored rather than rejected; it does not appear in the reply.
    Call call("echo", object(R"({"text":"hi","other":[1]})"));
    EXPECT_TRUE(dispatch(test_table, call.invocation, app, runtime));
    // A zero-second wait finding the future ready proves the answer was given before dispatch
    // returned.
    ASSERT_EQ(call.answered.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    Answer answer = call.get();
    EXPECT_TRUE(answer.resolved);
    EXPECT_EQ(answer.text, R"({"text":"hi","loud":null,"alpha":1})");
    // A synchronous command answers on the thread that called dispatch.
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
}

TEST_F(Dispatch, BadArgumentRejectsBeforeTheBody) {
    body_runs = 0;
    Call call("echo", object(R"({"text":"hi","loud":"yes"})"));
    EXPECT_TRUE(dispatch(test_table, call.invocation, app, runtime));
    Answer answer = call.get();
    EXPECT_FALSE(answer.resolved);
    // The rejection names the argument and the command, then appends the parser's own message
    // about the type.
    EXPECT_EQ(answer.text, R"("invalid argument `loud` for command `echo`: )"
                           R"(invalid type: string \"yes\", expected a boolean")");
    EXPECT_EQ(body_runs, 0);
}

TEST_F(Dispatch, BodyErrorIsTheSentenceUnchanged) {
    Call call("refuse", object("{}"));
    EXPECT_TRUE(dispatch(test_table, call.invocation, app, runtime));
    Answer answer = call.get();
    EXPECT_FALSE(answer.resolved);
    // The body's sentence comes back as a JSON string with quotes and nothing added.
    EXPECT_EQ(answer.text, R"("Close the game first.")");
}

TEST_F(Dispatch, AsyncCommandsAnswerFromTheRuntimeEachWithItsOwnResult) {
    Call first("later", object(R"({"n":"a"})"));
    Call second("later", object(R"({"n":"b"})"));
    // bad lacks n, so its rejection comes from the argument check before any work reaches the
    // runtime, yet it is still answered through the responder.
    Call bad("later", object(R"({})"));
    EXPECT_TRUE(dispatch(test_table, first.invocation, app, runtime));
    EXPECT_TRUE(dispatch(test_table, second.invocation, app, runtime));
    EXPECT_TRUE(dispatch(test_table, bad.invocation, app, runtime));
    // All three are dispatched before any answer is awaited, so the two runs can overlap; each
    // future still gets only its own call's result.
    Answer a = first.get(), b = second.get(), c = bad.get();
    EXPECT_EQ(a.text, R"("a!")");
    EXPECT_EQ(b.text, R"("b!")");
    EXPECT_NE(a.thread, std::this_thread::get_id());
    EXPECT_FALSE(c.resolved);
    EXPECT_EQ(c.text, R"("missing argument `n` for command `later`")");
}

// Every command the launcher registers, sorted by name. A new command joins this
// list when it joins the table.
constexpr std::string_view launcher_commands[] = {
    "builder_bundled",
    "cancel_build",
    "check_game",
    "check_updates",
    "delete_originals",
    "disk_space",
    "download_game_update",
    "download_launcher_update",
    "extracted_files",
    "free_space",
    "game_cheats",
    "game_full_screen",
    "game_news",
    "gpu_names",
    "install_game_file",
    "install_info",
    "install_slash_fix",
    "launcher_version",
    "licences_folder",
    "list_themes",
    "load_state",
    "locate_game",
    "locate_installed_game",
    "make_shortcuts",
    "move_install_folder",
    "move_saves",
    "open_folder",
    "open_link",
    "open_project_page",
    "open_release_page",
    "open_report_github",
    "open_shot",
    "originals",
    "play",
    "read_theme",
    "run_launcher_update",
    "save_report",
    "save_state",
    "set_dlc_keys",
    "set_game_cheat",
    "set_game_full_screen",
    "set_mod_enabled",
    "show_report",
    "start_build",
    "start_screen",
#ifdef ORVEX_TEST_BUILD
    "test_emit",
#endif
    "test_paths",
    "uninstall",
    "uninstall_info",
};

TEST_F(Dispatch, LauncherTable) {
    std::set<std::string_view> names;
    // Inserting into a set catches a name registered twice; the set's sorted contents are then
    // compared with the hand-sorted list, so a missing, extra or misspelt command fails the test.
    for (const auto& command : command_table()) EXPECT_TRUE(names.insert(command.name).second) << command.name;
    // The list must itself be sorted, or the comparison with the set's order would fail on correct
    // tables.
    ASSERT_TRUE(std::is_sorted(std::begin(launcher_commands), std::end(launcher_commands)));
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()),
              std::vector<std::string_view>(std::begin(launcher_commands), std::end(launcher_commands)));
    const std::set<std::string_view> async{"check_game", "check_updates", "delete_originals", "download_game_update",
                                           "download_launcher_update", "extracted_files", "free_space", "gpu_names",
                                           "install_game_file", "install_info", "locate_game",
                                           "locate_installed_game", "originals", "set_dlc_keys", "uninstall",
                                           "uninstall_info"};
    for (const auto& command : command_table()) {
        if (command.name.starts_with("test_") && command.name != "test_paths") continue;  // test builds only
        // A command must be async exactly when its name is in the set above, so a wrong kind or a
        // wrong entry in the set fails either way.
        EXPECT_EQ(command.kind == Command::Kind::async, async.contains(command.name)) << command.name;
    }
    for (auto name : {"check_game", "save_state", "set_mod_enabled", "gpu_names", "launcher_version", "test_paths", "start_screen",
                      "licences_folder", "open_link", "open_project_page"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(Dispatch, CommandsWithoutArgumentsTakeAnyPayload) {
    // With the screen variable unset, start_screen is expected to answer null.
    testing::ScopedEnv screen("ORVEX_LAUNCHER_SCREEN", std::nullopt);
    // The payloads are a binary one, an array, null, and an object with an unknown key; commands
    // that take no arguments must give the same answer for every one of them.
    for (Payload payload : {Payload{true, nullptr, "\x01"}, object("[]"), object("null"), object(R"({"x":1})")}) {
        Call version("launcher_version", payload);
        EXPECT_TRUE(dispatch(command_table(), version.invocation, app, runtime));
        EXPECT_EQ(version.get().text, R"("1.6.2")");
        Call screen_call("start_screen", payload);
        EXPECT_TRUE(dispatch(command_table(), screen_call.invocation, app, runtime));
        EXPECT_EQ(screen_call.get().text, "null");
    }
}

TEST_F(Dispatch, CheckGameAnswersRowsFromTheRuntime) {
    // A files-mode request with empty paths still yields a non-empty array of rows, answered off
    // the calling thread; leaving out mode makes the argument invalid.
    Call call("check_game", object(R"({"req":{"mode":"files","paths":{}}})"));
    EXPECT_TRUE(dispatch(command_table(), call.invocation, app, runtime));
    Answer answer = call.get();
    ASSERT_TRUE(answer.resolved) << answer.text;
    auto rows = nlohmann::json::parse(answer.text);
    ASSERT_TRUE(rows.is_array());
    EXPECT_FALSE(rows.empty());
    EXPECT_NE(answer.thread, std::this_thread::get_id());

    Call bad("check_game", object(R"({"req":{"paths":{}}})"));
    EXPECT_TRUE(dispatch(command_table(), bad.invocation, app, runtime));
    EXPECT_FALSE(bad.get().resolved);
}

TEST_F(Dispatch, SaveStateTakesBothShapesAndRejectsBadOnes) {
    testing::TempDir dir;
    testing::ScopedEnv state("ORVEX_LAUNCHER_STATE", dir.text() + "/launcher.json");
    Call as_object("save_state", object(R"({"state":{"install":"/g","mode":"files","paths":{},"saves":"install",
                                                     "fsr":false,"dlss":false,"freeUp":false,"desktop":false,
                                                     "startMenu":false}})"));
    EXPECT_TRUE(dispatch(command_table(), as_object.invocation, app, runtime));
    Answer a = as_object.get();
    EXPECT_TRUE(a.resolved) << a.text;
    EXPECT_EQ(a.text, "null");
    // The find looks for a colon followed by a space, so the saved file has to be written in
    // indented form for this check to match.
    EXPECT_NE(testing::read_file(dir / "launcher.json").find(R"("install": "/g")"), std::string::npos);

    // A state holding only mode is incomplete and must be refused with the argument-error prefix.
    Call bad("save_state", object(R"({"state":{"mode":"files"}})"));
    EXPECT_TRUE(dispatch(command_table(), bad.invocation, app, runtime));
    Answer b = bad.get();
    EXPECT_FALSE(b.resolved);
    EXPECT_TRUE(b.text.starts_with(R"("invalid argument `state` for command `save_state`: )")) << b.text;
}

TEST_F(Dispatch, BuildCommands) {
    Call bundled("builder_bundled", object("{}"));
    EXPECT_TRUE(dispatch(command_table(), bundled.invocation, app, runtime));
    EXPECT_EQ(bundled.get().text, "false");

    Call cancel("cancel_build", object("{}"));
    EXPECT_TRUE(dispatch(command_table(), cancel.invocation, app, runtime));
    EXPECT_EQ(cancel.get().text, "null");
    // cancel_build sets the shared cancel flag even though no build is running.
    EXPECT_TRUE(app.shared_running->cancel.load());

    Call bad_plan("start_build", object(R"({"plan":{"mode":"files"}})"));
    EXPECT_TRUE(dispatch(command_table(), bad_plan.invocation, app, runtime));
    Answer refused = bad_plan.get();
    EXPECT_FALSE(refused.resolved);
    EXPECT_TRUE(refused.text.starts_with(R"("invalid argument `plan` for command `start_build`: )")) << refused.text;
    // A rejected plan never marks a build as running.
    EXPECT_FALSE(app.shared_running->running.load());

    // While the running flag is set, install_game_file refuses with its busy sentence; the flag is
    // cleared afterwards so the later install is not refused.
    app.shared_running->running = true;
    Call busy("install_game_file", object(R"({"install":"","path":"/x.zip"})"));
    EXPECT_TRUE(dispatch(command_table(), busy.invocation, app, runtime));
    EXPECT_EQ(busy.get().text, R"("A build is running. Install the game file when it has finished.")");
    app.shared_running->running = false;

    testing::TempDir dir;
    // A .tar path that does not exist is taken neither as a game zip nor as a folder.
    Call install("install_game_file", object(("{\"install\":\"" + dir.text() + "\",\"path\":\"/no/such.tar\"}").c_str()));
    EXPECT_TRUE(dispatch(command_table(), install.invocation, app, runtime));
    EXPECT_EQ(install.get().text, R"("Choose a game zip file or the folder it unpacks to.")");
}

// A test build's seams: every call in the call log, and scripted replies.
TEST_F(Dispatch, EveryCallIsLoggedAlsoUnknownOnes) {
    ORVEX_NEEDS_TEST_BUILD("the call log");
    testing::TempDir dir;
    testing::ScopedEnv log("ORVEX_TEST_CALL_LOG", dir.text() + "/calls.log");
    Call echo("echo", object(R"({"text":"<b>é</b>"})"));
    Call unknown("nothing_here", object("{}"));
    EXPECT_TRUE(dispatch(test_table, echo.invocation, app, runtime));
    EXPECT_FALSE(dispatch(test_table, unknown.invocation, app, runtime));
    // Each log line is one JSON object with sorted keys (args before cmd) and non-ASCII text kept
    // as it is. The unknown command is logged too, although dispatch returns false for it.
    EXPECT_EQ(testing::read_file(dir / "calls.log"),
              "{\"args\":{\"text\":\"<b>é</b>\"},\"cmd\":\"echo\"}\n"
              "{\"args\":{},\"cmd\":\"nothing_here\"}\n");
}

TEST_F(Dispatch, NoCallLogWithoutItsVariable) {
    testing::TempDir dir;
    testing::ScopedEnv log("ORVEX_TEST_CALL_LOG", std::nullopt);
    Call echo("echo", object(R"({"text":"x"})"));
    EXPECT_TRUE(dispatch(test_table, echo.invocation, app, runtime));
    // The temporary folder staying empty is the check that nothing was written.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Dispatch, ScriptedReplyAnswersOffTheMainThreadWithoutTheBody) {
    ORVEX_NEEDS_TEST_BUILD("scripted replies");
    testing::TempDir dir;
    // The first line is not JSON and the second is scripted for later. Echo's first line gives an
    // error after 0.05 seconds; its second line is never used because the first matching line
    // wins. check_updates is scripted although neither table has it.
    testing::write_file(dir / "replies",
                        "not json\n"
                        "{\"cmd\":\"later\",\"ok\":[1]}\n"
                        "{\"cmd\":\"echo\",\"err\":\"Close the game first.\",\"delay\":0.05}\n"
                        "{\"cmd\":\"echo\",\"ok\":\"a second line for the same command is never used\"}\n"
                        "{\"cmd\":\"check_updates\",\"ok\":{\"launcher\":null}}\n");
    testing::ScopedEnv replies("ORVEX_TEST_REPLIES", (dir / "replies").string());
    body_runs = 0;
    Call echo("echo", object(R"({"text":"x"})"));
    Call missing("check_updates", object("{}"));
    EXPECT_TRUE(dispatch(test_table, echo.invocation, app, runtime));
    EXPECT_TRUE(dispatch(test_table, missing.invocation, app, runtime));  // in no table, but scripted
    Answer refused = echo.get();
    EXPECT_FALSE(refused.resolved);
    EXPECT_EQ(refused.text, "\"Close the game first.\"");
    // A scripted reply arrives from another thread even for the synchronous echo, and the echo
    // body never runs.
    EXPECT_NE(refused.thread, std::this_thread::get_id());
    EXPECT_EQ(missing.get().text, R"({"launcher":null})");
    EXPECT_EQ(body_runs, 0);

    // scripted_reply looks up the line for a name: the 0.05-second delay comes back as 50
    // milliseconds, and ech matches nothing because names must match exactly.
    auto late = scripted_reply("echo");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->delay, std::chrono::milliseconds(50));
    EXPECT_FALSE(scripted_reply("ech"));
}

}  // namespace
}  // namespace orvex
