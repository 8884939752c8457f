/*
 * Reads what a container's tickets and a file's name reveal. Title IDs come from the first 16
 * hexadecimal digits of each ".tik" entry name. Whether a ticket needs a title key is read from
 * its bytes, at a position past a signature block whose size depends on the ticket's first four
 * bytes. update_kind_from_name looks for a title ID in the file name first, and otherwise for a
 * "[vN]" tag.
 */
#include "check/tickets.h"

#include "common/little_endian.h"
#include "check/number_text.h"
#include "common/path_text.h"
#include "common/text.h"

namespace orvex {
namespace {

constexpr std::string_view kTicketSuffix = ".tik";
// A ticket larger than this is not read and counts as needing a title key.
constexpr uint64_t kTicketLimit = 4096;

bool is_ticket(const ContainerEntry& entry) { return entry.name.ends_with(kTicketSuffix); }

std::string ticket_stem(const ContainerEntry& entry) {
    // Drops ".tik" and lower-cases the rest, so the result matches the lower-cased title.keys.
    return ascii_lower(std::string_view(entry.name).substr(0, entry.name.size() - kTicketSuffix.size()));
}

// Size of the signature block, the type field included, by signature type.
uint64_t signature_block_size(uint32_t type) {
    switch (type) {
        case 0x10000: case 0x10003: return 0x240;
        case 0x10001: case 0x10004: return 0x140;
        case 0x10002: case 0x10005: return 0x80;
        default: return 0;
    }
}

}  // namespace

std::vector<uint64_t> ticket_title_ids(const std::vector<ContainerEntry>& entries) {
    std::vector<uint64_t> ids;
    for (const auto& entry : entries) {
        if (!is_ticket(entry)) continue;
        const std::string stem = ticket_stem(entry);
        // Shorter stems, and stems whose first 16 characters are not all hexadecimal, add no ID.
        if (stem.size() < 16) continue;
        if (const auto id = parse_hex_u64(std::string_view(stem).substr(0, 16))) ids.push_back(*id);
    }
    return ids;
}

bool ticket_needs_title_key(std::string_view ticket) {
    // Too short to hold the signature type, so the ticket cannot be understood.
    if (ticket.size() < 4) return true;
    const uint64_t block = signature_block_size(le32(ticket, 0));
    // An unknown signature type, or bytes that end before block+0x170, leave the ticket
    // unreadable. The title-key type byte at block+0x141 lies inside that range.
    if (block == 0 || ticket.size() < block + 0x170) return true;
    // The title-key type: 0 is a common ticket, for which prod.keys is enough.
    return ticket[block + 0x141] != 0;
}

std::vector<std::string> personalised_tickets(const std::vector<ContainerEntry>& entries, const std::string& path) {
    std::vector<std::string> tickets;
    for (const auto& entry : entries) {
        if (!is_ticket(entry)) continue;
        const auto bytes = read_container_entry(path, entry, kTicketLimit);
        // A ticket that is oversized or cannot be read is listed as well.
        if (!bytes || ticket_needs_title_key(*bytes)) tickets.push_back(ticket_stem(entry));
    }
    return tickets;
}

UpdateKind update_kind_from_name(std::string_view path, uint64_t application_id) {
    const auto name = file_name(path);
    if (!name) return UpdateKind::unknown;
    const std::string lower = ascii_lower(*name);
    // The update's ID is taken as the application ID with 0x800 set. Example: application
    // 0100000000010000 gives "0100000000010800". It is checked first, so a name holding both IDs
    // counts as an update.
    if (lower.find(ascii_lower(title_id_text(application_id | 0x800))) != std::string::npos) return UpdateKind::update;
    if (lower.find(ascii_lower(title_id_text(application_id))) != std::string::npos) return UpdateKind::base;

    // Only the first "[v" is examined.
    const size_t tag = lower.find("[v");
    if (tag == std::string::npos) return UpdateKind::unknown;
    const size_t digits = tag + 2;
    size_t end = digits;
    while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
    // Examples: "[v131072]" is an update, "[v00]" is the base game, and "[v]" or an unclosed "[v1"
    // is unknown.
    if (end == digits || end >= lower.size() || lower[end] != ']') return UpdateKind::unknown;
    // Any version other than 0, even one too long to read as a number, is an update.
    const std::string_view version = std::string_view(lower).substr(digits, end - digits);
    return version.find_first_not_of('0') == std::string_view::npos ? UpdateKind::base : UpdateKind::update;
}

}  // namespace orvex
