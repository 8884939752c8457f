#pragma once
// The page's messages as the shell reads them. WebKit hands a message over as
// JSON text, where a lone UTF-16 half of a character (a string cut in the middle
// of an emoji, say) is an escape that a strict JSON reader refuses; here it reads
// as U+FFFD, so such a call still reaches its command.
#include "shell/invocation.h"

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

// The JSON text with every lone surrogate escape, and every byte that is not
// UTF-8, made U+FFFD; a discarded value when it is no JSON at all.
nlohmann::json read_page_message(std::string_view json_text);

// A command call from a message {"cmd": name, "args": value} or {"cmd": name,
// "bytes": [numbers]}; none when the message names no command. The responder is
// left for the caller to set.
std::optional<Invocation> invocation_from(nlohmann::json message);

}  // namespace orvex
