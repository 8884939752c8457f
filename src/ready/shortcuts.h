#pragma once
// The launcher's shortcut on the desktop and in the application menu: one
// desktop entry file, orvex-recomp.desktop, put in or taken out of each place
// as the saved state asks.
#include "common/result.h"
#include "ready/records.h"

#include <string>
#include <string_view>

namespace orvex {

inline constexpr std::string_view shortcut_file_name = "orvex-recomp.desktop";

// xdg-user-dir's DESKTOP when it is absolute, else HOME/Desktop.
std::string desktop_folder();
// XDG_DATA_HOME/applications when absolute, else HOME/.local/share/applications.
std::string applications_folder();

// `path` as one quoted argument of an Exec value: a backslash before each
// double quote, dollar sign, backtick and backslash (the quoting rule), then
// every backslash written twice (the string escape), and "%" written as "%%".
std::string escape_exec_arg(std::string_view path);

// The entry's text for `program` and `icon`; refused when either holds a line
// break or another control character.
Result<std::string> shortcut_text(std::string_view program, std::string_view icon);

// Puts the shortcut into, or takes it out of, the desktop folder (`desktop`) or
// the applications folder. No desktop folder is ever created.
Status place_shortcut(bool desktop, bool wanted, const std::string& program, const std::string& icon);

// Both places brought in line with the state's `desktop` and `startMenu`:
// unwanted shortcuts removed first, then wanted ones written.
Status make_shortcuts(const State& state);

}  // namespace orvex
