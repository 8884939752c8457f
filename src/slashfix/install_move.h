#pragma once
// Moving a mis-named install folder (its name holds backslashes) to the nested
// folders its name meant, and pointing launcher.json and config.toml there.
#include "common/result.h"

#include <string>

namespace orvex {

// The new folder text. Levels already moved by hand are passed over; a failure
// leaves what was done before it in place.
Result<std::string> move_install_folder(const std::string& install);

}  // namespace orvex
