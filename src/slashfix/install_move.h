#pragma once
// Moving a mis-named install folder (its name holds backslashes) to the nested
// folders its name meant, and pointing launcher.json and config.toml there.
#include "common/app.h"
#include "common/result.h"

#include <string>

namespace orvex {

// Looked at once before the move: a running build works inside the folder that
// would move away under it, a build of this launcher or processes of one whose
// launcher has gone.
Status move_install_folder_allowed(const App& app, const std::string& install);

// The new folder text. Levels already moved by hand are passed over; a failure
// leaves what was done before it in place.
Result<std::string> move_install_folder(const std::string& install);

}  // namespace orvex
