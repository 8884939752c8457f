#pragma once
// Test builds only: a record of what the page asked for. Every command call and
// every chooser the page opens is appended as one JSON line to the file named by
// ORVEX_TEST_CALL_LOG, so a page test can assert what was sent and what was not.
// Other builds never read the variable and write nothing.
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

// Appends {"cmd": name, "args": args} when the log is switched on.
void log_page_call(std::string_view name, const nlohmann::json& args);

}  // namespace orvex
