#pragma once
// The check of the player's chosen dump against the target description: one row
// per input, in the order the Check screen shows them, then the Version row.
#include "check/build_target.h"
#include "check/check_row.h"
#include "ready/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The body of check_game. Never fails on the player's input; a defect of the
// compiled-in target description throws (see load_build_target), which the
// command answers with an empty list.
std::vector<CheckRow> check_game(const Request& request, std::string_view target_text = builtin_target_text());

// Base game, Update, Keys, DLC.
std::vector<CheckRow> check_files_mode(const Request& request, const BuildTarget& target);
// ExeFS, RomFS, Keys (only when a keys folder is chosen), DLC.
std::vector<CheckRow> check_folders_mode(const Request& request, const BuildTarget& target);

struct FolderSize {
    uint64_t bytes = 0;
    uint64_t files = 0;
};

// Every non-folder entry of the tree counts as a file with its own size (links
// are not followed). Folders that cannot be listed count as empty.
FolderSize folder_size_and_count(const std::string& folder);

}  // namespace orvex
