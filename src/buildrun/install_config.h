#pragma once
// config.toml in the install folder: the file through which the launcher tells
// the game code's tools where the dump, the work folder, the keys and the outside
// programs are.
#include "buildrun/builder_location.h"
#include "common/result.h"
#include "ready/records.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The first line; the uninstaller recognises a folder the launcher made by it.
inline constexpr std::string_view install_config_header =
    "# Written by the ORVEX Recomp launcher for this install folder (decision 0050).";

// `text` as a TOML basic string that reads back as exactly `text`. Every control
// character is escaped, so no value can end its line and add a key of its own.
std::string toml_string(std::string_view text);

// The plan's path for `key`, when present and not empty.
std::optional<std::string> plan_path(const Plan& plan, const std::string& key);

// The whole config.toml for a build of `plan` with `tools`; refused when one of
// its paths isn't valid UTF-8, as a TOML file must be.
Result<std::string> compose_install_config(const Plan& plan, const BuildTools& tools);

// Rewrites the keys_dir line of `folder`/config.toml (any line whose key starts
// with keys_dir goes), keeping the others; the new line comes last. The error is
// the operating system's error text, or a sentence naming the file when it is
// there but can't be read whole: it is then left as it is.
Status set_keys_dir(const std::string& folder, const std::string& keys);

}  // namespace orvex
