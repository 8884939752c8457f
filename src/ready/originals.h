#pragma once
// The player's original dump files outside the install folder, offered for
// deletion once a build has copied them, and the build's intermediate folders
// removed to free space.
#include "check/build_target.h"
#include "common/result.h"
#include "ready/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

struct OriginalFile {
    std::string path;
    uint64_t size = 0;
};

nlohmann::ordered_json to_json(const OriginalFile& file);

// The state's path for `key`, when present and not empty.
std::optional<std::string> state_path(const State& state, const std::string& key);

// The dump's files the build copied (the chosen NSPs, or the ExeFS files and the
// RomFS folder, and the known add-ons), without any that overlap the install.
std::vector<std::string> originals_list(const State& state, std::string_view target_text = builtin_target_text());

// The list with each path's size now.
std::vector<OriginalFile> list_originals(const State& state, std::string_view target_text = builtin_target_text());

// Deletes the list, stopping at the first failure; the bytes removed. Links are
// removed as links: what they point to is kept.
Result<uint64_t> delete_originals(const State& state, std::string_view target_text = builtin_target_text());

// Removes the build's intermediate folders; the bytes freed.
uint64_t free_space(const std::string& install);

}  // namespace orvex
