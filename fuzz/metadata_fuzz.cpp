// Any bytes as a .cnmt.xml text.
#include "check/content_meta.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvex::cnmt_title_id(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
