#pragma once
// The launcher's reading of the target description compiled into it: the one game
// build (with its update and add-ons) that the project targets.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvex {

struct BuildTarget {
    std::map<std::string, uint32_t> dlc;  // digest text as written -> add-on index
    uint64_t application_id = 0;
    uint64_t romfs_bytes = 0;
};

// The description compiled into this executable.
std::string_view builtin_target_text();

// Parses the text afresh on every call. Text that is not TOML, or that lacks the
// [title] table or its application_id, is a defect of the build: it throws
// std::runtime_error naming target.toml. Every other irregularity falls back
// quietly (0, or the entry left out).
BuildTarget load_build_target(std::string_view text = builtin_target_text());

// The update's title ID: the application's with bit 0x800 set.
inline uint64_t update_title_id(const BuildTarget& target) { return target.application_id | 0x800; }

// An add-on's title ID: the application's + 0x1000 + its index.
inline uint64_t addon_title_id(const BuildTarget& target, uint32_t index) {
    return target.application_id + 0x1000 + index;
}

}  // namespace orvex
