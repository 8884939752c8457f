/*
 * Tests BuildFeed, which gathers build events and tool log lines between deliveries and gives them
 * out from take() as one JSON array of [event, payload] pairs, or an empty string when nothing
 * waits. The helpers parse a delivery, turn tool lines into events through read_tool_line, and
 * pull out the log text. The tests check how long lines are cut and floods are bounded, the order
 * merged events keep, the files panel's rules around counts and the compile step, and the end of a
 * build. The Page model replays events the way the screen does, so a randomized test can compare a
 * page fed merged deliveries with one fed every event on its own. A last test bounds what waits
 * under floods of each kind.
 */
#include "buildrun/build_feed.h"

#include "buildrun/line_cut.h"
#include "buildrun/tool_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace orvex {
namespace {

using nlohmann::json;
using Delivery = std::vector<std::pair<std::string, json>>;

// Parses one take() into (event, payload) pairs in delivery order. An empty payload means nothing
// waited, so it returns an empty Delivery instead of parsing "", which nlohmann's parser rejects.
Delivery taken(BuildFeed& feed) {
    const std::string payload = feed.take();
    Delivery delivery;
    if (payload.empty()) return delivery;
    // Each entry is a two-element array: the event name, then its payload.
    for (const auto& entry : json::parse(payload)) delivery.emplace_back(entry[0].get<std::string>(), entry[1]);
    return delivery;
}

// Adds a line as the tool printed it: a protocol line as its event, any other as a log line.
void print_line(BuildFeed& feed, const std::string& line) {
    // A line of neither kind adds nothing to the feed.
    const ToolLine meaning = read_tool_line(line);
    if (meaning.kind == ToolLine::event) feed.add(meaning.build_event);
    if (meaning.kind == ToolLine::log) feed.add_log(line);
}

void print(BuildFeed& feed, const std::vector<std::string>& lines) {
    for (const auto& line : lines) print_line(feed, line);
}

// Joins the text of every build-log entry in order and ignores all other events, for tests where
// only the log lines matter.
std::vector<std::string> log_of(const Delivery& delivery) {
    std::vector<std::string> lines;
    for (const auto& [event, payload] : delivery)
        if (event == "build-log")
            for (const auto& line : payload) lines.push_back(line.get<std::string>());
    return lines;
}

// A protocol line that declares three steps. The feed's build-steps payload holds these three and
// also a dlc step the feed appends, as the expected deliveries below show.
const std::string kSteps = R"(@steps [{"id":"prepare"},{"id":"compile"},{"id":"link"}])";

// Three log lines added since the last take go out as a single build-log entry, with the quotes
// escaped and the empty line kept. Each line goes out once, so the second take is "" again.
TEST(BuildFeed, GivesTheWaitingLinesInOrderOnceAndNothingWhenNoneWait) {
    BuildFeed feed;
    EXPECT_EQ(feed.take(), "");
    feed.add_log("one");
    feed.add_log("two \"quoted\"");
    feed.add_log("");
    EXPECT_EQ(feed.take(), R"([["build-log",["one","two \"quoted\"",""]]])");
    EXPECT_EQ(feed.take(), "");
}

TEST(BuildFeed, CutsALongLineWithTheMark) {
    BuildFeed feed;
    // A line three times log_line_limit long keeps its first log_line_limit characters and gains
    // the "…" mark.
    feed.add_log(std::string(3 * log_line_limit, 'x'));
    EXPECT_EQ(log_of(taken(feed)), std::vector<std::string>{std::string(log_line_limit, 'x') + "…"});
}

TEST(BuildFeed, AFloodKeepsTheNewestLinesWithinItsBoundAndCountsTheRest) {
    // Three floods: a million short lines, 300,000 lines that are only their number, and 200 lines
    // each twenty times the cut limit, so every one of those is cut.
    const struct {
        size_t lines;
        size_t length;
    } floods[] = {{1'000'000, 40}, {300'000, 0}, {200, 20 * log_line_limit}};
    for (const auto& flood : floods) {
        BuildFeed feed;
        // Each line ends with its index n, so the newest kept line can be recognized.
        for (size_t n = 0; n < flood.lines; ++n) feed.add_log(std::string(flood.length, 'a') + std::to_string(n));
        const std::string payload = feed.take();
        // Line text within the bound, and JSON's quotes and commas on top.
        EXPECT_LE(payload.size(), 3 * BuildFeed::max_log_waiting) << flood.lines;
        // The delivery's only entry is the build-log; its payload holds the kept lines.
        const auto lines = json::parse(payload).at(0).at(1).get<std::vector<std::string>>();
        ASSERT_GE(lines.size(), 2u);
        // The first kept line is the skipped-lines note, so it isn't counted as shown. For
        // example, 5,001 kept lines out of 1,000,000 give shown 5,000, and the note must count
        // 995,000.
        const size_t shown = lines.size() - 1;
        EXPECT_EQ(lines.front(), skipped_lines_text(flood.lines - shown));
        // The newest line comes last. It ends with the flood's last index, or with the cut mark
        // when the lines were longer than the limit.
        EXPECT_TRUE(lines.back().ends_with(std::to_string(flood.lines - 1)) || lines.back().ends_with("…"));
        EXPECT_EQ(feed.take(), "");
    }
}

// Fourteen printed lines become nine entries. Prepare's start and its first two progress lines are
// left out because its done came later. Link's first start and done fold into its later run. Both
// log lines merge into one entry.
TEST(BuildFeed, KeepsTheOrderOfPrintingAndMergesWhatCameBetweenTwoDeliveries) {
    BuildFeed feed;
    print(feed, {kSteps, "@step prepare start", "reading", "@progress prepare 1 3 a", "@progress prepare 2 3 b",
                 "still reading", "@step prepare done", "@progress prepare 3 3 c", "@step compile start",
                 "@step link start", "@step link done", "@step link start", "@progress link 1 2", "@step link done"});
    const Delivery want{
        {"build-steps", json::parse(R"([{"id":"prepare"},{"id":"compile"},{"id":"link"},
            {"id":"dlc","label":"Copying DLC","parts":{},"seconds":1}])")},
        // The progress that came after its step's end stays after it; the start
        // goes with the progress that came after it.
        {"build-log", {"reading", "still reading"}},
        {"build-step", {{"id", "prepare"}, {"state", "done"}}},
        {"build-progress", {{"step", "prepare"}, {"done", 3}, {"total", 3}, {"what", "c"}}},
        {"build-step", {{"id", "compile"}, {"state", "start"}}},
        // A step's start comes before its progress and its end after.
        {"build-step", {{"id", "link"}, {"state", "start"}}},
        {"build-progress", {{"step", "link"}, {"done", 1}, {"total", 2}, {"what", ""}}},
        {"build-step", {{"id", "link"}, {"state", "done"}}},
    };
    // Comparing the whole delivery pins its order as well as its content.
    EXPECT_EQ(taken(feed), want);

    // Once delivered, nothing merges with it: the next delivery has what came since.
    print(feed, {"@progress link 2 2", "@file count 4"});
    // A progress line with no text gives an empty "what". A count's entry carries its n, with an
    // empty key and name.
    EXPECT_EQ(taken(feed), (Delivery{{"build-progress", {{"step", "link"}, {"done", 2}, {"total", 2}, {"what", ""}}},
                                     {"build-file", {{"kind", "count"}, {"key", ""}, {"seconds", 0}, {"name", ""},
                                                     {"n", 4}}}}));
}

// Builds a build-file payload. Fields that aren't given are zero or empty, as the feed sends them
// for counts, waits and tallies.
json file(const std::string& kind, const std::string& key, uint64_t n = 0, uint64_t seconds = 0,
          const std::string& name = "") {
    return {{"kind", kind}, {"key", key}, {"seconds", seconds}, {"name", name}, {"n", n}};
}

TEST(BuildFeed, NamesTheNewestFilesAndCountsTheFilesThePageNeverSawStart) {
    BuildFeed feed;
    // The done before any count is left out, because only a count opens the panel.
    print(feed, {kSteps, "@step compile start", "@file done k0", "@file count 40"});
    // Twelve starts, k0 to k11, each with seconds 3 and a name f<n>.c. That is more than the feed
    // keeps named.
    for (int n = 0; n < 12; ++n) print_line(feed, "@file start k" + std::to_string(n) + " 3 f" + std::to_string(n) + ".c");
    // The second wait replaces the first. The odd kind leaves no entry at all.
    print(feed, {"@file wait 3", "@file done k0", "@file done k11", "@file wait 1", "@file odd k5"});
    Delivery want{{"build-steps", json::parse(R"([{"id":"prepare"},{"id":"compile"},{"id":"link"},
                      {"id":"dlc","label":"Copying DLC","parts":{},"seconds":1}])")},
                  {"build-step", {{"id", "compile"}, {"state", "start"}}},
                  {"build-file", file("count", "", 40)}};
    // The eight newest starts; of the two that finished, one was never named.
    for (int n = 4; n < 11; ++n)
        want.emplace_back("build-file", file("start", "k" + std::to_string(n), 0, 3, "f" + std::to_string(n) + ".c"));
    // The tally for k0, which fell out of the kept starts, and for k11, whose start the feed
    // dropped once it finished: n 2 with no key.
    want.emplace_back("build-file", file("done", "", 2));
    want.emplace_back("build-file", file("wait", "", 1));
    EXPECT_EQ(taken(feed), want);

    // A file the page was given is taken off by its key; a file it holds and
    // starts again is taken off too; one it never held is counted.
    print(feed, {"@file start k4 3 again.c", "@file done k4", "@file done k5", "@file done k99", "@file done k6"});
    // Named dones keep their place. The tally for k99 sits where k99's done came, between k5 and
    // k6. The start of k4 again leaves no entry.
    EXPECT_EQ(taken(feed), (Delivery{{"build-file", file("done", "k4")},
                                     {"build-file", file("done", "k5")},
                                     {"build-file", file("done", "", 1)},
                                     {"build-file", file("done", "k6")}}));

    // The end of the compile step closes the panel: files before it are left out
    // and files after it too, until a count opens it again.
    print(feed, {"@file start k50", "@file done k7", "@step compile done", "@file start k51", "@file count 2",
                 "@file done k8"});
    // The start of k50 and the done of k7 are dropped with the closed panel, and k51's start too.
    // After the count, k8 was never named to the page, so its done is a tally of 1.
    EXPECT_EQ(taken(feed), (Delivery{{"build-step", {{"id", "compile"}, {"state", "done"}}},
                                     {"build-file", file("count", "", 2)},
                                     {"build-file", file("done", "", 1)}}));
}

TEST(BuildFeed, TheEndOfTheBuildComesLastAndTheNextBuildStartsAfresh) {
    BuildFeed feed;
    print(feed, {kSteps, "@file count 2", "@step compile start", "@file start k1", "line"});
    // A build-done with ok false and the message "cancelled".
    feed.add(build_done_event(false, "cancelled"));
    print(feed, {"@step compile start", "@file done k1"});
    const Delivery got = taken(feed);
    // Five entries come before the end and the end is sixth. Only the new compile start follows
    // it: the done of k1 is dropped because the new build has no count yet.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[5], (std::pair<std::string, json>{"build-done", {{"ok", false}, {"message", "cancelled"}}}));
    // After the end nothing merges with what came before it; the next build's files wait for their count.
    EXPECT_EQ(got[6], (std::pair<std::string, json>{"build-step", {{"id", "compile"}, {"state", "start"}}}));
}

// The build screen's state as ui/app.js keeps it, for what the merging must keep.
struct Page {
    // Ids of the newest build-steps list, in order. Step events for other ids are ignored.
    std::vector<std::string> steps;
    // Each known step's newest state.
    std::map<std::string, std::string> states;
    std::map<std::string, json> progress;  // the step's newest: the tests' progress only grows
    // The newest progress of any step.
    json now;
    // Whether the files panel shows; only a count opens it.
    bool panel = false;
    // total is the count's n, done tallies finished files, and wait is the newest wait's n.
    uint64_t total = 0, done = 0, wait = 0;
    // Keys of running files shown, oldest first, at most files_running_kept of them.
    std::vector<std::string> running;
    // Every line the tool printed, including those a skipped-lines note stands for.
    size_t lines = 0;
    std::vector<std::string> log;
    // After build-done the page takes nothing more.
    bool ended = false;

    void apply(const std::string& event, const json& payload) {
        if (ended) return;
        if (event == "build-steps") {
            steps.clear();
            states.clear();
            progress.clear();
            // Entries of the list that are not objects are skipped.
            for (const auto& step : payload)
                if (step.is_object()) steps.push_back(step["id"].get<std::string>());
        } else if (event == "build-step") {
            const std::string id = payload["id"];
            // Events for steps not in the list, such as the random output's "ghost", change
            // nothing.
            if (std::ranges::find(steps, id) == steps.end()) return;
            states[id] = payload["state"];
            // A compile done or failed closes the panel; a start leaves it as it is.
            if (id == "compile" && payload["state"] != "start") close_panel();
        } else if (event == "build-progress") {
            progress[payload["step"]] = payload;
            now = payload;
        } else if (event == "build-file") {
            file(payload);
        } else if (event == "build-log") {
            for (const auto& line : payload) {
                const std::string text = line;
                const auto skipped = text.find(" lines not shown");
                // A skipped-lines note adds the number written after its mark; any other line adds
                // one. This makes lines equal on both pages even when the feed dropped lines.
                lines += text.starts_with("…") && skipped != std::string::npos ? std::stoul(text.substr(4)) : 1;
                log.push_back(text);
            }
        } else if (event == "build-done") {
            ended = true;
        }
    }

    void close_panel() {
        panel = false;
        total = done = wait = 0;
        running.clear();
    }

    void file(const json& payload) {
        const std::string kind = payload["kind"];
        const std::string key = payload["key"];
        const uint64_t n = payload["n"];
        // A count opens the panel and starts it afresh, even when it is already open.
        if (kind == "count") {
            panel = true;
            total = n;
            done = wait = 0;
            running.clear();
        }
        // With the panel closed, starts, dones and waits are ignored.
        if (!panel) return;
        if (kind == "start") {
            if (std::ranges::find(running, key) == running.end()) running.push_back(key);
            // A repeated start doesn't add a duplicate. Past the limit the oldest shown key goes.
            if (running.size() > BuildFeed::files_running_kept) running.erase(running.begin());
        } else if (kind == "done" && n > 0) {
            done += n;
        } else if (kind == "done") {
            std::erase(running, key);
            done += 1;
        } else if (kind == "wait") {
            wait = n;
        }
    }

    void take(BuildFeed& feed) {
        // Applies one delivery's entries in order.
        for (const auto& [event, payload] : taken(feed)) apply(event, payload);
    }

    // The line's event, sent on its own.
    void apply_line(const std::string& line) {
        const ToolLine meaning = read_tool_line(line);
        if (meaning.kind == ToolLine::event) apply(meaning.build_event.name, json::parse(meaning.build_event.payload));
        // A log line is cut as the feed cuts it and applied as a one-line build-log.
        if (meaning.kind == ToolLine::log) apply("build-log", json::array({cut_line(line, log_line_limit)}));
    }
};

// A tool's output of every kind, at random, as a long build and a broken tool print it.
std::vector<std::string> random_output(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    // Uniform in 0 to n-1, so n must be at least 1; pick(started + 1) keeps that true.
    auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // "ghost" is not in kSteps, so its events exercise the path for unknown ids.
    const char* steps[] = {"prepare", "compile", "link", "ghost"};
    // "start" is listed twice, so half the step marks are starts.
    const char* states[] = {"start", "start", "done", "failed"};
    const char* kinds[] = {"wait", "odd", "start"};
    // The steps list comes first so that the steps are known.
    std::vector<std::string> lines{kSteps};
    size_t started = 0;
    for (size_t n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        // Eight cases: 0 is a rare step mark or else a progress, 1 and 2 are progress, 3 is an odd
        // file line, 4 is a new start, 5 and 6 are dones, and 7 is a log line.
        switch (pick(8)) {
            case 0:
                // Steps come and go far less often than files.
                if (pick(4) == 0) lines.push_back("@step " + std::string(steps[pick(4)]) + " " + states[pick(4)]);
                else lines.push_back("@progress " + std::string(steps[pick(4)]) + " " + number + " " + number);
                break;
            case 1:
            case 2: lines.push_back("@progress " + std::string(steps[pick(4)]) + " " + number + " " + number); break;
            case 3:
                // Now and then a count, a wait, an odd kind, or a file started again.
                if (pick(30) == 0) lines.push_back("@file count " + number);
                else lines.push_back("@file " + std::string(kinds[pick(3)]) + " k" + std::to_string(pick(started + 1)) + " 1 f");
                break;
            // New keys come in order; started counts them.
            case 4: lines.push_back("@file start k" + std::to_string(started++) + " 2 f" + number); break;
            case 5:
            // A done for one of the keys started-5 to started, held at k0 by min so the unsigned
            // subtraction can't go below zero. pick 0 gives the next key, which isn't started yet.
            case 6: lines.push_back("@file done k" + std::to_string(started - std::min(started, pick(6)))); break;
            default: lines.push_back("cc " + number); break;
        }
    }
    return lines;
}

// Whether the page that got deliveries shows what the page that got every event
// on its own shows, but for the files it was not named.
testing::AssertionResult same_page(const Page& gathered, const Page& alone) {
    // The log is compared only by its newest line, alongside lines, because a delivery can replace
    // dropped lines with a note.
    const bool same = gathered.steps == alone.steps && gathered.states == alone.states &&
                      gathered.progress == alone.progress && gathered.now == alone.now &&
                      gathered.panel == alone.panel && gathered.total == alone.total && gathered.done == alone.done &&
                      gathered.wait == alone.wait && gathered.lines == alone.lines &&
                      (gathered.log.empty() ? alone.log.empty() : gathered.log.back() == alone.log.back()) &&
                      gathered.ended == alone.ended;
    if (!same) return testing::AssertionFailure() << "the pages differ";
    // Files that started and still run can be among those the page was not named.
    for (const auto& key : gathered.running)
        if (std::ranges::find(alone.running, key) == alone.running.end())
            return testing::AssertionFailure() << key << " is shown compiling but has finished";
    return testing::AssertionSuccess();
}

TEST(BuildFeed, ThePageShowsWhatItWouldHadItGotEveryEventOnItsOwn) {
    // Four seeds, 200,000 random lines each. Both pages see every line.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        const auto lines = random_output(200'000, seed);
        Page alone;
        Page gathered;
        BuildFeed feed;
        // A separate generator, seeded alike, picks the delivery moments: one draw in 101 is zero.
        std::mt19937 random(seed);
        for (size_t n = 0; n < lines.size(); ++n) {
            alone.apply_line(lines[n]);
            print_line(feed, lines[n]);
            // Deliveries at random moments, some after one line, some after thousands.
            if (std::uniform_int_distribution<int>(0, 100)(random) != 0) continue;
            gathered.take(feed);
            ASSERT_TRUE(same_page(gathered, alone)) << "seed " << seed << ", line " << n;
        }
        // Both pages end with a build-done; the feed's copy follows everything still waiting, so
        // the last check covers the tail.
        alone.apply("build-done", json::parse(build_done_event(true, "").payload));
        feed.add(build_done_event(true, ""));
        gathered.take(feed);
        EXPECT_TRUE(same_page(gathered, alone)) << seed;
        EXPECT_TRUE(gathered.ended);
    }
}

TEST(BuildFeed, WhatWaitsStaysWithinItsBoundWhateverTheToolPrints) {
    // Three times the cut limit, so every long-text line is cut.
    const std::string long_text(3 * log_line_limit, 'w');
    const auto every_kind = random_output(60'000, 7);
    const struct {
        const char* name;
        size_t bound;
        // Maps a line index to the line that flood prints.
        std::function<std::string(size_t)> line;
    } floods[] = {
        {"every kind", 256 * 1024, [&every_kind](size_t n) { return every_kind[n]; }},
        {"progress of ever new steps", 64 * 1024,
         [](size_t n) { return "@progress s" + std::to_string(n) + " 1 2"; }},
        {"marks of ever new steps", 64 * 1024,
         [](size_t n) { return "@step s" + std::to_string(n % 5000) + (n % 2 ? " start" : " done"); }},
        {"step lists", 64 * 1024,
         [](size_t n) { return R"(@steps [{"id":"s)" + std::to_string(n) + R"("},{"id":"compile"}])"; }},
        {"a step starting and moving on", 64 * 1024,
         [](size_t n) { return n % 2 ? "@step link start" : "@progress link " + std::to_string(n) + " 9"; }},
        {"files of ever new keys", 64 * 1024,
         [](size_t n) { return n == 0 ? "@file count 1" : "@file start k" + std::to_string(n / 2) + " 1 f"; }},
        {"long texts", 4 << 20,
         [&long_text](size_t n) {
             // Progress on two of every three lines, step marks on the third, over 700 step ids,
             // each followed by a long text.
             return "@" + std::string(n % 3 ? "progress s" : "step s") + std::to_string(n % 700) + " 1 2 " + long_text;
         }},
    };
    for (const auto& flood : floods) {
        BuildFeed feed;
        // Starts compile and opens the panel first, so file floods reach the files panel.
        print(feed, {kSteps, "@step compile start", "@file count 1"});
        size_t largest = 0;
        for (size_t n = 0; n < 60'000; ++n) {
            print_line(feed, flood.line(n));
            if (n % 20'000 == 19'999) largest = std::max(largest, feed.take().size());
        }
        EXPECT_LE(largest, flood.bound) << flood.name;
    }
}

}  // namespace
}  // namespace orvex
