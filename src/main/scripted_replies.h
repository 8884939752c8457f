#pragma once
// Test builds only: replies that this machine cannot produce or time reliably
// (a reply that must arrive late, a command whose success needs things a test
// machine lacks). The file named by ORVEX_TEST_REPLIES holds one JSON line per
// command: {"cmd": name, "ok": reply} or {"cmd": name, "err": sentence}, with an
// optional "delay" in seconds. Other builds never read the variable.
#include "shell/invocation.h"
#include "shell/runtime.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

struct ScriptedReply {
    bool ok = true;
    std::string json_text;  // the reply, or the error sentence as a JSON string
    std::chrono::milliseconds delay{0};
};

// The first line of the file for `name`, read afresh at every call.
std::optional<ScriptedReply> scripted_reply(std::string_view name);

// Answers `call` from the script, off the main thread, when a line names it.
bool answer_from_script(Invocation& call, Runtime& runtime);

}  // namespace orvex
