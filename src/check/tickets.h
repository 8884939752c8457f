#pragma once
// What a dump's tickets and file name say: the title IDs the tickets are named by,
// the tickets whose title key the player must supply, and whether the name calls
// the file a base game or an update.
#include "check/container.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Title IDs from the names of the ".tik" entries (rights ID + ".tik"), in entry
// order, duplicates kept.
std::vector<uint64_t> ticket_title_ids(const std::vector<ContainerEntry>& entries);

// Whether a ticket's bytes leave it needing a title key from title.keys: true for a
// personalised ticket and for any ticket that cannot be understood.
bool ticket_needs_title_key(std::string_view ticket);

// The rights IDs (lower case) of the tickets that need a title key, in entry order.
// An oversized or unreadable ticket needs one.
std::vector<std::string> personalised_tickets(const std::vector<ContainerEntry>& entries, const std::string& path);

enum class UpdateKind { base, update, unknown };

// From the file name: the update's or the application's title ID in it, else a
// "[vN]" version tag (0 is the base game).
UpdateKind update_kind_from_name(std::string_view path, uint64_t application_id);

}  // namespace orvex
