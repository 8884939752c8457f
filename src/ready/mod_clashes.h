#pragma once
// Groups of mods that replace one same game file. The built game knows best and
// is asked when it is new enough; otherwise the launcher compares the mods' files.
#include "ready/mods.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

struct ModOverlap {
    std::vector<std::string> mods;  // sorted
    std::vector<std::string> ok;    // known to work together on the clashing file

    auto operator<=>(const ModOverlap&) const = default;
};

nlohmann::ordered_json to_json(const ModOverlap& overlap);

// The mods of a group known to work together on `file`: an overhaul and a
// translation of the item texts; empty in every other case.
std::vector<std::string> known_ok_mods(const std::string& file, const std::vector<std::string>& mods);

// The game's own answer to --mod-clashes (given at most 20 seconds), or none when
// it is older than 1.1.1, cannot start, fails or runs too long.
std::optional<std::vector<ModOverlap>> mod_clash_scan(const std::string& executable, const std::string& version_text);

// The game's clash lines ("clash", file, mod, mod; tab-separated) as groups.
std::vector<ModOverlap> clash_lines_to_overlaps(const std::string& output);

// The launcher's own scan: mods that hold the same file (apart from the file list
// every mod carries).
std::vector<ModOverlap> mod_file_overlaps(const std::vector<ModRecord>& mods);

}  // namespace orvex
