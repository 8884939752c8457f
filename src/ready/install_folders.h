#pragma once
// The Ready screen's actions on the install folder: opening one of its folders
// or a screenshot with the desktop's programs, and recording the add-on keys.
#include "common/result.h"

#include <string>

namespace orvex {

// Creates the folder named by `which` (dlc, mods, logs, save, reports, install,
// screenshots) and opens it in the file manager.
Status open_folder(const std::string& install, const std::string& which, const std::string& saves);

// Opens one picture file of the install's screenshots folder with the default viewer.
Status open_shot(const std::string& install, const std::string& path);

// The folder holding prod.keys for the picked `path` (a key file or its folder),
// checked and written into the install's config.toml.
Status record_dlc_keys(const std::string& install, const std::string& path);

}  // namespace orvex
