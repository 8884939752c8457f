/*
 * Test builds can answer a command from a script file instead of its body. scripted_reply rereads
 * the file at every call and returns the first line object whose "cmd" matches. answer_from_script
 * then waits out that line's delay on a runtime task before resolving or rejecting. Other builds
 * answer none and false.
 */
#include "main/scripted_replies.h"

#ifdef ORVEX_TEST_BUILD
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/text.h"

#include <thread>
#endif

namespace orvex {

std::optional<ScriptedReply> scripted_reply(std::string_view name) {
#ifdef ORVEX_TEST_BUILD
    auto path = env_text("ORVEX_TEST_REPLIES");
    if (!path || path->empty()) return std::nullopt;
    auto text = read_file(*path);
    if (!text) return std::nullopt;
    for (std::string_view rest = *text; !rest.empty();) {
        auto end = rest.find('\n');
        // A line that is not valid JSON becomes null, and the object check below skips it.
        auto line = parse_json(rest.substr(0, end)).value_or(nullptr);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.is_object() || line.value("cmd", "") != name) continue;
        ScriptedReply reply;
        // Any "err" key makes the reply a rejection, even if "ok" is also present. A line with
        // neither key resolves with null.
        reply.ok = !line.contains("err");
        reply.json_text = compact_json(reply.ok ? line.value("ok", nlohmann::json()) : line["err"]);
        if (auto delay = line.find("delay"); delay != line.end() && delay->is_number() && *delay > 0)
            reply.delay = std::chrono::milliseconds(static_cast<long long>(delay->get<double>() * 1000));
        return reply;
    }
#else
    (void)name;
#endif
    return std::nullopt;
}

bool answer_from_script(Invocation& call, Runtime& runtime) {
#ifdef ORVEX_TEST_BUILD
    auto reply = scripted_reply(call.name);
    if (!reply) return false;
    runtime.spawn([reply = *reply, responder = call.responder] {
        std::this_thread::sleep_for(reply.delay);
        if (reply.ok) responder->resolve(reply.json_text);
        else responder->reject(nlohmann::json::parse(reply.json_text));
    });
    return true;
#else
    (void)call;
    (void)runtime;
    return false;
#endif
}

}  // namespace orvex
