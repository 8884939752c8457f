// The page tests' seams of a test build: the call log, scripted replies and
// queued chooser answers.
#include "main/dispatcher.h"
#include "main/scripted_replies.h"
#include "shell/dialog_answers.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orvex {
namespace {

using json = nlohmann::ordered_json;

// Counts runs of the echo body, so a test can prove that a scripted reply skipped the body. It is
// global, so a test that checks it resets it first.
int body_runs = 0;

// A one-command table. echo rejects before counting when its `text` argument cannot be read.
constexpr Command table[] = {
    {"echo", Command::Kind::sync,
     [](Args& args, App&) -> Reply {
         auto text = args.text("text");
         if (args.failed()) return args.rejection();
         ++body_runs;
         return json(text);
     }},
};

struct Answer {
    bool resolved = false;
    std::string text;
    std::thread::id thread;
};

struct Call {
    Invocation invocation;
    // `answer` is declared before `answered` and so is built first; `answered` calls get_future on
    // it during its own start-up.
    std::shared_ptr<std::promise<Answer>> answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = answer->get_future();

    Call(std::string name, const char* args) {
        invocation.name = std::move(name);
        invocation.payload = Payload{false, nlohmann::json::parse(args), {}};
        // The lambda keeps its own copy of the promise pointer, and it records the answering
        // thread's id so a test can tell which thread replied.
        invocation.responder = std::make_shared<Responder>([answer = answer](bool ok, std::string text) {
            answer->set_value({ok, std::move(text), std::this_thread::get_id()});
        });
    }
};

class Seams : public ::testing::Test {
protected:
    testing::FakeApp app;
    Runtime runtime;
    testing::TempDir dir;
    void TearDown() override { EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10))); }
};

// Each call is logged as one JSON line with keys in sorted order ("args" before "cmd"). A name
// missing from the table is logged too, even though dispatch returns false.
TEST_F(Seams, EveryCallIsLoggedAlsoUnknownOnes) {
    testing::ScopedEnv log("ORVEX_TEST_CALL_LOG", dir.text() + "/calls.log");
    Call echo("echo", R"({"text":"<b>é</b>"})");
    Call unknown("nothing_here", "{}");
    EXPECT_TRUE(dispatch(table, echo.invocation, app, runtime));
    EXPECT_FALSE(dispatch(table, unknown.invocation, app, runtime));
    EXPECT_EQ(testing::read_file(dir / "calls.log"),
              "{\"args\":{\"text\":\"<b>é</b>\"},\"cmd\":\"echo\"}\n"
              "{\"args\":{},\"cmd\":\"nothing_here\"}\n");
}

TEST_F(Seams, NoLogWithoutTheVariable) {
    testing::ScopedEnv log("ORVEX_TEST_CALL_LOG", std::nullopt);
    Call echo("echo", R"({"text":"x"})");
    EXPECT_TRUE(dispatch(table, echo.invocation, app, runtime));
    // Without the variable, no file of any kind appears in the directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The invalid first line is skipped, and only the first line for a command is used. `err` gives a
// rejection and `ok` a resolution, each with that value's JSON text. A delay of 0.05 seconds
// becomes 50 ms. check_updates is missing from the table but scripted, so dispatch still returns
// true. The echo body never runs.
TEST_F(Seams, ScriptedReplyAnswersOffTheMainThreadWithoutTheBody) {
    testing::write_file(dir / "replies",
                        "not json\n"
                        "{\"cmd\":\"later_one\",\"ok\":[1]}\n"
                        "{\"cmd\":\"echo\",\"err\":\"Close the game first.\",\"delay\":0.05}\n"
                        "{\"cmd\":\"echo\",\"ok\":\"second line for the same command is never used\"}\n"
                        "{\"cmd\":\"check_updates\",\"ok\":{\"launcher\":null}}\n");
    testing::ScopedEnv replies("ORVEX_TEST_REPLIES", (dir / "replies").string());
    body_runs = 0;
    Call echo("echo", R"({"text":"x"})");
    Call missing("check_updates", "{}");
    EXPECT_TRUE(dispatch(table, echo.invocation, app, runtime));
    EXPECT_TRUE(dispatch(table, missing.invocation, app, runtime));  // not in the table, but scripted
    Answer refused = echo.answered.get();
    EXPECT_FALSE(refused.resolved);
    EXPECT_EQ(refused.text, "\"Close the game first.\"");
    EXPECT_NE(refused.thread, std::this_thread::get_id());
    EXPECT_EQ(missing.answered.get().text, R"({"launcher":null})");
    EXPECT_EQ(body_runs, 0);

    // Lookups do not use up a line, since "echo" still finds its first entry. Names must match in
    // full, so "ech" finds nothing.
    auto late = scripted_reply("echo");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->delay, std::chrono::milliseconds(50));
    EXPECT_FALSE(scripted_reply("ech"));
}

TEST_F(Seams, ChooserAnswersAreTakenInTurnThenTheRealChooserIsBack) {
    // One JSON value per line: a string is a chosen path, null is a cancel (an empty inner value),
    // and "" is an empty path.
    testing::write_file(dir / "answers", "\"/home/p/My Games/base.nsp\"\nnull\n\"\"\n");
    testing::ScopedEnv answers("ORVEX_TEST_DIALOG_ANSWERS", (dir / "answers").string());
    auto first = next_dialog_answer();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "/home/p/My Games/base.nsp");
    auto cancelled = next_dialog_answer();
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    auto empty = next_dialog_answer();
    ASSERT_TRUE(empty && *empty);
    EXPECT_EQ(**empty, "");
    // Once the queued answers run out there is no answer at all. Each answer is removed from the
    // file as it is taken, so the file ends up empty.
    EXPECT_FALSE(next_dialog_answer());
    EXPECT_EQ(testing::read_file(dir / "answers"), "");
}

}  // namespace
}  // namespace orvex
