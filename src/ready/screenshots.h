#pragma once
// The game's screenshots in an install's screenshots folder: bmp and png pictures.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// Whether the name's extension is bmp or png, in any letter case.
bool is_screenshot_name(const std::string& name);

// The screenshots of `folder`, newest first, as paths; `count` gets how many
// there are, the list holds at most `limit`.
std::vector<std::string> newest_screenshots(const std::string& folder, size_t limit, uint64_t& count);

}  // namespace orvex
