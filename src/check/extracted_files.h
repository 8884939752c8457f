#pragma once
// Whether an install folder already holds the whole extracted game, so a
// rebuild can start from it instead of the dump.
#include "check/build_target.h"

#include <string>
#include <string_view>

namespace orvex {

// data/exefs/main is a file and data/romfs holds exactly the target's RomFS bytes.
bool extracted_files(const std::string& install, std::string_view target_text = builtin_target_text());

}  // namespace orvex
