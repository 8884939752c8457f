#pragma once
// Where the game code and its helper programs for a build are: the resource
// builder that ships with the launcher (game code, tools, licences), a newer game
// code installed in the install folder, or a development checkout.
#include "common/app.h"

#include <optional>
#include <string>

namespace orvex {

struct BuildTools {
    std::string python;               // the interpreter, looked up in the child's PATH
    std::string src;                  // the game-code folder: module root and working folder
    std::optional<std::string> tools;  // <builder>/tools when the resource builder is in use
};

// <resource dir>/builder when it holds a src folder.
std::optional<std::string> resource_builder_dir(const App& app);
std::optional<std::string> builder_src_dir(const App& app);

// The page's command: whether the launcher carries its own builder.
bool builder_bundled(const App& app);

BuildTools builder_location(const App& app, const std::string& install);

}  // namespace orvex
