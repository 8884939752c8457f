#pragma once
// The small commands beside the table: test switches, the version, the licence
// texts and the outside web pages.
#include "common/app.h"
#include "common/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Starts the system's opener on one argument (a folder or a web address).
using Opener = std::function<Status(const std::string&)>;

// ORVEX_LAUNCHER_PATHS and ORVEX_LAUNCHER_SCREEN: the value when set, valid
// UTF-8 and not empty.
std::optional<std::string> test_paths();
std::optional<std::string> start_screen();

std::string launcher_version();

// Whether the resource folder holds builder/licenses; opens it when asked.
bool licences_folder(const App& app, bool open, const Opener& opener);

Status open_link(std::string_view which, const Opener& opener);
Status open_project_page(const Opener& opener);

}  // namespace orvex
