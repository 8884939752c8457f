#pragma once
// Recognises an add-on NSP by content: the SHA-256 of its content NCA past the
// header, looked up in the target description's add-on table.
#include "check/build_target.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Whether the last name's extension (after its last "."; a name whose only "." is
// its first character has none) is "nsp" in any letter case.
bool has_nsp_extension(std::string_view path);

// The add-on's index, or none for anything unrecognised or unreadable.
std::optional<uint32_t> identify_dlc(const std::string& path, const BuildTarget& target);
std::optional<uint32_t> dlc_index_of_file(const std::string& path, std::string_view target_text = builtin_target_text());

// The index, or the reason the file is not a usable add-on, for the player.
Result<uint32_t> check_dlc_file(const std::string& path, std::string_view target_text = builtin_target_text());

// The add-on's title ID as 16 upper-case hexadecimal digits.
std::string dlc_title_id(uint32_t index, std::string_view target_text = builtin_target_text());

}  // namespace orvex
