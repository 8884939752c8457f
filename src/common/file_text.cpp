/*
 * Reads whole regular files under a byte cap. read_file and read_file_at open the file through the
 * regular_file helpers, then hand the descriptor to read_open_file, which checks the size before
 * reading and again as bytes arrive. read_file_text adds a UTF-8 check. read_file_if_there reports
 * absence as none, and read_for_rewrite turns absence into empty bytes and a failure into a
 * sentence for the player.
 */
#include "common/file_text.h"

#include "common/file_tests.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/unique_fd.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

std::string too_large(uint64_t cap) { return "the file is larger than " + std::to_string(cap) + " bytes"; }

}  // namespace

Result<std::string> read_file(const std::string& path, uint64_t cap) {
    const auto opened = open_regular_file(path);
    if (!opened) return fail(opened.error());
    return read_open_file(opened->get(), cap);
}

Result<std::string> read_open_file(int file, uint64_t cap) {
    struct stat info {};
    if (::fstat(file, &info) != 0) return fail(last_os_error());
    // A size above the cap is refused before any byte is read: with the 4 MiB text cap, a 5 MiB
    // file fails here.
    if (static_cast<uint64_t>(info.st_size) > cap) return fail(too_large(cap));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_os_error());
        if (n == 0) return bytes;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<size_t>(n) > cap) return fail(too_large(cap));
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

Result<std::string> read_file_text(const std::string& path, uint64_t cap) {
    auto bytes = read_file(path, cap);
    if (bytes && !is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return bytes;
}

Result<std::string> read_file_at(int folder, const std::string& name, uint64_t cap) {
    const auto opened = open_regular_file_at(folder, name, O_RDONLY);
    if (!opened) return fail(opened.error());
    return read_open_file(opened->get(), cap);
}

Result<std::optional<std::string>> read_file_if_there(const std::string& path, uint64_t cap) {
    // Absence is tested first, so a missing file, or a missing folder on the way, is no error.
    if (nothing_at(path)) return std::optional<std::string>();
    const auto name = file_name(path);
    // Without a last name there is nothing to open in the parent, so this is refused like a file
    // that isn't regular.
    if (!name) return fail(std::string(not_a_regular_file));
    const std::string parent = parent_path(path).value_or("");
    // An empty parent stands for the current folder.
    const UniqueFd folder(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(last_os_error());
    auto bytes = read_file_at(folder.get(), *name, cap);
    if (!bytes) return fail(bytes.error());
    return std::optional(std::move(bytes).value());
}

Result<std::string> read_for_rewrite(const std::string& path, uint64_t cap) {
    auto bytes = read_file_if_there(path, cap);
    if (!bytes) return fail(path + " could not be read: " + bytes.error() + ". It was left as it is.");
    // Nothing there gives empty bytes, so the rewrite starts from nothing.
    if (!*bytes) return std::string();
    return std::move(**bytes);
}

}  // namespace orvex
