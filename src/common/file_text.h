#pragma once
// Whole files read as bytes, each kind bounded. A path can name anything: a FIFO
// with no writer would block the reading thread for ever and a link to
// /dev/zero would never end, so only regular files are read, opened without
// blocking, and never more of one than its kind's cap.
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvex {

// State files, settings, manifests, notes, keys, themes and other small texts.
inline constexpr uint64_t text_file_cap = 4ull << 20;
// Game logs, the build log and save files attached to a bug report.
inline constexpr uint64_t report_file_cap = 64ull << 20;

// The whole file, or an error text: the operating system's, or a refusal of
// anything but a regular file or of a file larger than `cap` bytes.
Result<std::string> read_file(const std::string& path, uint64_t cap = text_file_cap);

// The rest of a file already opened as a regular file, bounded as read_file is.
Result<std::string> read_open_file(int file, uint64_t cap = text_file_cap);

// The whole file as UTF-8 text; bytes that are not valid UTF-8 are refused.
Result<std::string> read_file_text(const std::string& path, uint64_t cap = text_file_cap);

// The regular file `name` in the open `folder`, never through a link and never
// waiting on a FIFO, bounded as read_file is.
Result<std::string> read_file_at(int folder, const std::string& name, uint64_t cap = text_file_cap);

// The file of a fixed name at `path`, or none when nothing is there (no entry, not
// even a link, or a folder on the way missing). Its last name is read as
// read_file_at reads it: whatever else is there is an error.
Result<std::optional<std::string>> read_file_if_there(const std::string& path, uint64_t cap = text_file_cap);

// The bytes of a file about to be rewritten from what it holds: empty when there
// is none yet. One that is there but can't be read whole must not be replaced by
// what was made of less than it held: the error is then a sentence naming the
// file and the reason, for the player.
Result<std::string> read_for_rewrite(const std::string& path, uint64_t cap = text_file_cap);

}  // namespace orvex
