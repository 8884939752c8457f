#pragma once
// The line protocol between the game code's build tools and the launcher: lines
// starting "@steps ", "@file ", "@step " and "@progress " on the tool's standard
// output become build events; every other line is a build-log line.
#include "buildrun/build_feed.h"

#include <string>
#include <string_view>

namespace orvex {

struct ToolLine {
    enum Kind { event, log, dropped };
    Kind kind = log;
    BuildEvent build_event = {};  // for `event`
};

// What one output line (line end already removed) means.
ToolLine read_tool_line(std::string_view line);

// Event payloads that the pipeline and the build thread send too.
std::string build_step_payload(std::string_view id, std::string_view state);
std::string build_done_payload(bool ok, std::string_view message);
std::string json_string(std::string_view text);
BuildEvent build_step_event(std::string_view id, std::string_view state);
BuildEvent build_done_event(bool ok, std::string_view message);

}  // namespace orvex
