#pragma once
// The page's named commands: the table and the dispatch of one call.
#include "common/app.h"
#include "common/result.h"
#include "main/arguments.h"
#include "shell/invocation.h"
#include "shell/runtime.h"

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

using Reply = Result<nlohmann::ordered_json>;

// Reads the arguments it needs from `args` and runs the command.
using Body = Reply (*)(Args& args, App& app);

struct Command {
    std::string_view name;
    enum class Kind { sync, async } kind;
    Body body;
};

// Every command the page can call.
std::span<const Command> command_table();

// Sync commands run here and answer before this returns; async ones become a
// detached task on `runtime`. False when no command has the call's name (the
// shell then rejects it as unknown).
bool dispatch(std::span<const Command> table, Invocation& call, App& app, Runtime& runtime);

}  // namespace orvex
