#pragma once
// The two check rows both modes share: the key files, and the add-ons in the
// chosen add-on folder.
#include "check/build_target.h"
#include "check/check_row.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex {

// prod.keys must be in the folder; title.keys must have a line for every ticket
// (rights ID, lower case) that needs a title key.
CheckRow check_keys_row(const std::optional<std::string>& keys_folder, const std::vector<std::string>& tickets);

// Identifies every NSP directly in the folder. The upgrade pack (index 100) can
// only be unpacked with prod.keys, so finding it without keys is a warning.
CheckRow check_dlc_row(const std::optional<std::string>& dlc_folder, bool keys_ok, const BuildTarget& target);

}  // namespace orvex
