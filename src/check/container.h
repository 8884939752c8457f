#pragma once
// Lists the files of an NSP (a PFS0 partition from the first byte) or of an XCI
// game card image (the entries of its "secure" HFS0 partition) and reads single
// entries. Nothing is decrypted; no state is kept between calls.
#include "common/read_at.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct ContainerEntry {
    std::string name;
    uint64_t offset = 0;  // absolute position of the data in the container file
    uint64_t size = 0;    // as the partition table states it
};

struct Container {
    std::vector<ContainerEntry> entries;
    bool is_xci = false;
};

// A PFS0 (entry size 24) or HFS0 (entry size 64) table at the offset; none when it
// cannot be read, has another magic, or states more than 4096 files or a string
// table over 1 MiB.
std::optional<std::vector<ContainerEntry>> read_partition_table(int fd, uint64_t offset, std::string_view magic,
                                                                uint64_t entry_size);

// The container, or a lower-case text meant to follow "This file can't be used: ".
Result<Container> open_container(const std::string& path);

// The entry's bytes; none when its size exceeds the limit (the file is then not
// even opened), or when the file cannot be opened or read.
std::optional<std::string> read_container_entry(const std::string& path, const ContainerEntry& entry,
                                                uint64_t limit);

}  // namespace orvex
