#pragma once
// Writes the small images the game files check reads: PFS0/HFS0 partitions, card
// images, tickets, content metadata and NCAs, and target descriptions that name
// them. Sizes come from the tables, so a huge entry needs no huge file.
// (write_file is in temp_dir.h.)
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::testing {

struct ImageEntry {
    std::string name;
    std::string data = {};
    std::optional<uint64_t> stated_size = std::nullopt;  // the table's size when it is not data.size()
    std::optional<uint32_t> name_offset = std::nullopt;  // the table's name offset when not the real one
};

struct PartitionOptions {
    std::optional<uint32_t> stated_count;          // the header's file count
    std::optional<std::string> string_table;       // replaces the built table
};

// A PFS0 (24-byte entries) or HFS0 (64-byte entries) partition with its data.
std::string partition(std::string_view magic, const std::vector<ImageEntry>& entries,
                      const PartitionOptions& options = {});
inline std::string pfs0(const std::vector<ImageEntry>& entries) { return partition("PFS0", entries); }
inline std::string hfs0(const std::vector<ImageEntry>& entries) { return partition("HFS0", entries); }

// A card image whose root partition holds the given partitions (as HFS0 images);
// with extra_area the image starts after a 0x1000-byte area.
std::string xci(const std::vector<ImageEntry>& partitions, bool extra_area = false);
// The usual layout: "update", "normal" and "secure", the last holding `secure`.
std::string xci_with_game(const std::vector<ImageEntry>& secure, bool extra_area = false);

// A ticket of the signature type with the title-key type byte (0 = common).
std::string ticket(uint32_t signature_type, uint8_t key_type);
// 32 hexadecimal digits (upper case) beginning with the title ID.
std::string rights_id(uint64_t title_id, uint64_t key_generation = 0);
// A content metadata text with `id` as the id element's content.
std::string cnmt_xml(std::string_view id);
// 0xC00 header bytes (different for every `owner`) followed by the body.
std::string nca(std::string_view body, char owner = 'A');
// Lower-case hex SHA-256 of an NCA's body (what the target description lists).
std::string body_digest(std::string_view body);

// A target description holding the given add-on digests (index -> digest text).
std::string target_text(const std::map<uint32_t, std::string>& dlc, uint64_t romfs_bytes = 9081468053,
                        std::string_view application_id = "0100A5E00B31C000");

}  // namespace orvex::testing
