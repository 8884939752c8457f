/*
 * Looks up a call's command by exact name and runs its body: inline for sync entries, on a spawned
 * runtime task for async ones. Each run gets a fresh Args over the call's payload. The responder
 * is resolved with the reply's compact JSON text, or rejected with the error or a thrown
 * std::exception's text.
 */
#include "main/dispatcher.h"

#include "common/json_text.h"
#include "ready/records.h"

#include <algorithm>
#include <exception>

namespace orvex {

namespace {

void run_command(const Command& command, const Invocation& call, App& app) {
    try {
        Args args(call.name, call.payload);
        Reply reply = command.body(args, app);
        if (!reply) {
            call.responder->reject(reply.error());
            return;
        }
        call.responder->resolve(compact_json(*reply));
    } catch (const std::exception& e) {
        // Nothing may escape into the main loop; the page gets the reason.
        call.responder->reject(e.what());
    }
}

}  // namespace

bool dispatch(std::span<const Command> table, Invocation& call, App& app, Runtime& runtime) {
    auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == call.name; });
    if (it == table.end()) return false;
    if (it->kind == Command::Kind::sync) {
        run_command(*it, call, app);
    } else {
        // The task holds its own copy of the entry and the moved invocation, but holds app by
        // reference, so the App must outlive every spawned task.
        runtime.spawn([command = *it, call = std::move(call), &app] { run_command(command, call, app); });
    }
    return true;
}

}  // namespace orvex
