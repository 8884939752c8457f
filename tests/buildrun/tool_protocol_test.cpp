/*
 * Checks read_tool_line, which sorts a line from the build tool into an ordinary log line, a
 * dropped line, or an event with a name and JSON payload; also checks the payload helpers.
 * Protocol lines start with @steps, @file, @step or @progress followed by a space, and anything
 * else is a log line. Each event also carries a subject, a state and two flags that the page
 * merges by, and its texts are cut to keep waiting data small.
 */
#include "buildrun/tool_protocol.h"

#include <gtest/gtest.h>

#include <tuple>

namespace orvex {
namespace {

// Short names so that each case row fits on a line.
constexpr auto LOG = ToolLine::log;
constexpr auto DROP = ToolLine::dropped;
constexpr auto EVENT = ToolLine::event;

TEST(ToolProtocol, LinesToEvents) {
    // event and payload stay empty unless kind is event.
    struct Case { std::string line; ToolLine::Kind kind; std::string event; std::string payload; };
    // The step appended to every @steps array, after the tool's own steps.
    const std::string dlc = R"({"id":"dlc","label":"Copying DLC","parts":{},"seconds":1})";
    // @steps arrays get the DLC step, objects pass with sorted keys, and bad or 100000-deep JSON
    // is dropped. @file reads kind, key, seconds and name. A seconds word that is not a number
    // leaves name as the key, a trailing space gives an empty name, and count puts its number in
    // n. Kinds are case-sensitive, so Count keeps 5 as its key.
    const Case cases[] = {
        // @steps: arrays gain the add-on step, other JSON passes, bad JSON vanishes; keys come out sorted.
        {"@steps []", EVENT, "build-steps", "[" + dlc + "]"},
        {R"(@steps [{"seconds":5,"label":"Compile","id":"c","parts":{"b":1,"a":2}}])", EVENT, "build-steps",
         R"([{"id":"c","label":"Compile","parts":{"a":2,"b":1},"seconds":5},)" + dlc + "]"},
        {R"(@steps {"z":1,"a":[1.5,"x"]})", EVENT, "build-steps", R"({"a":[1.5,"x"],"z":1})"},
        {"@steps  [ ] ", EVENT, "build-steps", "[" + dlc + "]"},
        {"@steps [1,", DROP, "", ""},
        {"@steps ", DROP, "", ""},
        {"@steps " + std::string(100000, '[') + std::string(100000, ']'), DROP, "", ""},
        // @file
        {"@file count 1234", EVENT, "build-file", R"({"kind":"count","key":"","seconds":0,"name":"","n":1234})"},
        {"@file wait soon", EVENT, "build-file", R"({"kind":"wait","key":"","seconds":0,"name":"","n":0})"},
        {"@file wait", EVENT, "build-file", R"({"kind":"wait","key":"","seconds":0,"name":"","n":0})"},
        {"@file start k1 7 src/a b.c", EVENT, "build-file", R"({"kind":"start","key":"k1","seconds":7,"name":"src/a b.c","n":0})"},
        {"@file start k1", EVENT, "build-file", R"({"kind":"start","key":"k1","seconds":0,"name":"k1","n":0})"},
        {"@file start k1 x", EVENT, "build-file", R"({"kind":"start","key":"k1","seconds":0,"name":"k1","n":0})"},
        {"@file start k1 3 ", EVENT, "build-file", R"({"kind":"start","key":"k1","seconds":3,"name":"","n":0})"},
        {"@file done k1", EVENT, "build-file", R"({"kind":"done","key":"k1","seconds":0,"name":"","n":0})"},
        {"@file ", EVENT, "build-file", R"({"kind":"","key":"","seconds":0,"name":"","n":0})"},
        {"@file  k", EVENT, "build-file", R"({"kind":"","key":"k","seconds":0,"name":"","n":0})"},
        {"@file Count 5", EVENT, "build-file", R"({"kind":"Count","key":"5","seconds":0,"name":"","n":0})"},
        // @step
        {"@step link done", EVENT, "build-step", R"({"id":"link","state":"done"})"},
        {"@step link ", EVENT, "build-step", R"({"id":"link","state":""})"},
        {"@step link all but done", EVENT, "build-step", R"({"id":"link","state":"all but done"})"},
        {"@step link", LOG, "", ""},
        // @progress
        {"@progress compile 3 10 src/a b.c", EVENT, "build-progress", R"({"step":"compile","done":3,"total":10,"what":"src/a b.c"})"},
        {"@progress compile +3 10", EVENT, "build-progress", R"({"step":"compile","done":3,"total":10,"what":""})"},
        {"@progress  0 0", EVENT, "build-progress", R"({"step":"","done":0,"total":0,"what":""})"},
        {"@progress compile 3", LOG, "", ""},
        {"@progress compile -1 10", LOG, "", ""},
        {"@progress compile 3  x", LOG, "", ""},
        {"@progress compile 3 1.5", LOG, "", ""},
        {"@progress compile 3 18446744073709551616", LOG, "", ""},
        // Near misses are ordinary log lines.
        {"@stepsx []", LOG, "", ""},
        {"@files count 1", LOG, "", ""},
        {"@stepx a b", LOG, "", ""},
        {"@Step a b", LOG, "", ""},
        {"@progress", LOG, "", ""},
        {" @step a b", LOG, "", ""},
        {"", LOG, "", ""},
        {"compiling \"x\" \u2026", LOG, "", ""},
    };
    // @step needs a space after the id, and its state is the rest of the line. @progress takes a
    // plus sign but not a minus, a decimal, an empty field from a double space, or
    // 18446744073709551616, which is 2^64, one past the largest 64-bit unsigned value.
    for (const auto& c : cases) {
        const auto got = read_tool_line(c.line);
        // Only the first 80 characters go into a failure message, as some rows are 200000 bytes
        // long.
        const std::string shown = c.line.substr(0, 80);
        EXPECT_EQ(got.kind, c.kind) << shown;
        EXPECT_EQ(got.build_event.name, c.event) << shown;
        EXPECT_EQ(got.build_event.payload, c.payload) << shown;
    }
}

TEST(ToolProtocol, WhatTheWayToThePageMergesBy) {
    // step_list marks an @steps array; lists_compile needs an object whose id is compile, so a
    // plain string or a name key does not count.
    struct Case { std::string line; std::string subject; std::string state; bool step_list; bool lists_compile; };
    const Case cases[] = {
        {R"(@steps [{"id":"prepare"},{"id":"compile"}])", "", "", true, true},
        {R"(@steps [{"id":"prepare"},"compile",{"name":"compile"}])", "", "", true, false},
        {R"(@steps {"id":"compile"})", "", "", false, false},
        {"@step compile all but done", "compile", "all but done", false, false},
        {"@progress link 1 2 a b", "link", "", false, false},
        {"@file start k1 3 a.c", "k1", "start", false, false},
        {"@file done k1", "k1", "done", false, false},
        {"@file count 3", "3", "count", false, false},
    };
    for (const auto& c : cases) {
        // For @file the subject is the word after the kind even for count, whose payload key stays
        // empty. The state is the kind, or the rest of an @step line; @progress has none.
        const BuildEvent got = read_tool_line(c.line).build_event;
        EXPECT_EQ(std::tie(got.subject, got.state, got.step_list, got.lists_compile),
                  std::tie(c.subject, c.state, c.step_list, c.lists_compile)) << c.line;
    }
    // The texts the page is sent are cut, so that what waits for it stays small.
    const std::string longer(5000, 'k');
    const auto file = read_tool_line("@file start " + longer + " 3 " + longer).build_event;
    // The 5000 k's are cut to 4096 plus the mark, both in the subject and in the payload's key and
    // name.
    EXPECT_EQ(file.subject, longer.substr(0, 4096) + "…");
    EXPECT_EQ(file.payload, R"({"kind":"start","key":")" + file.subject + R"(","seconds":3,"name":")" + file.subject +
                                R"(","n":0})");
    EXPECT_EQ(read_tool_line("@progress s 1 2 " + longer).build_event.payload,
              R"({"step":"s","done":1,"total":2,"what":")" + longer.substr(0, 4096) + R"(…"})");
}

TEST(ToolProtocol, Payloads) {
    EXPECT_EQ(build_step_payload("dlc", "start"), R"({"id":"dlc","state":"start"})");
    EXPECT_EQ(build_done_payload(true, ""), R"({"ok":true,"message":""})");
    // The newline and the quotes in the message come out escaped.
    EXPECT_EQ(build_done_payload(false, "a\nb \"c\""), R"({"ok":false,"message":"a\nb \"c\""})");
    // The tab is escaped, while é stays as its raw UTF-8 bytes.
    EXPECT_EQ(json_string("tab\there \u00e9"), "\"tab\\there \u00e9\"");
}

}  // namespace
}  // namespace orvex
