// Any bytes as a ticket, as a ticket's entry name and as a dump's file name.
#include "check/container.h"
#include "check/tickets.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orvex::ticket_needs_title_key(bytes);
    orvex::ticket_title_ids({{std::string(bytes), 0, 0}, {std::string(bytes) + ".tik", 0, 0}});
    orvex::update_kind_from_name(bytes, 0x0100A5E00B31C000);
    return 0;
}
