/*
 * Identifies add-on NSP files by hashing the body of each small content NCA and looking up the
 * lower-case hex digest in the target's add-on table. identify_dlc opens the file twice: once
 * through the container reader for the entry list, and once as a raw descriptor for hashing.
 * check_dlc_file adds player-facing reasons for files that match nothing. dlc_title_id reuses the
 * same target parse.
 */
#include "check/addon_identify.h"

#include "check/container.h"
#include "check/number_text.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/unique_fd.h"

#include <unistd.h>

#include <filesystem>

namespace orvex {
namespace {

// The NCA header, which differs from owner to owner, ends here.
constexpr uint64_t kBodyStart = 0xC00;
// Add-on content NCAs are hashed up to this size; anything larger is the game.
constexpr uint64_t kMaxHashed = 0x10000000;

bool is_nca(const ContainerEntry& entry) { return entry.name.ends_with(".nca"); }

bool is_candidate(const ContainerEntry& entry) {
    // Metadata NCAs (.cnmt.nca) are skipped. Entries no larger than the header have no body, and
    // entries over 0x10000000 bytes are taken as the game.
    return is_nca(entry) && !entry.name.ends_with(".cnmt.nca") && entry.size > kBodyStart && entry.size <= kMaxHashed;
}

}  // namespace

bool has_nsp_extension(std::string_view path) {
    const auto name = file_name(path);
    if (!name) return false;
    const size_t dot = name->rfind('.');
    // dot == 0 means a name like ".nsp", which has no extension, while "a.NSP" passes.
    if (dot == std::string::npos || dot == 0) return false;
    return equal_ignoring_ascii_case(std::string_view(*name).substr(dot + 1), "nsp");
}

std::optional<uint32_t> identify_dlc(const std::string& path, const BuildTarget& target) {
    const auto container = open_container(path);
    if (!container) return std::nullopt;
    const auto fd = open_regular_file(path);
    if (!fd) return std::nullopt;
    for (const auto& entry : container->entries) {
        if (!is_candidate(entry)) continue;
        if (entry.offset > UINT64_MAX - kBodyStart) return std::nullopt;  // beyond any file
        // A truncated body simply hashes to something that matches nothing.
        const auto digest = sha256_of_file_range(fd->get(), entry.offset + kBodyStart, entry.size - kBodyStart);
        if (!digest) return std::nullopt;
        const auto found = target.dlc.find(hex_lower(*digest));
        // The first candidate whose digest is in the table decides, and later entries are not
        // hashed.
        if (found != target.dlc.end()) return found->second;
    }
    return std::nullopt;
}

std::optional<uint32_t> dlc_index_of_file(const std::string& path, std::string_view target_text) {
    return identify_dlc(path, load_build_target(target_text));
}

Result<uint32_t> check_dlc_file(const std::string& path, std::string_view target_text) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error) || !has_nsp_extension(path))
        return fail("The game only reads .nsp files");
    const auto container = open_container(path);
    if (!container || container->is_xci) return fail("Can't be read as an NSP file");
    if (const auto index = identify_dlc(path, load_build_target(target_text))) return *index;
    // Reached only when nothing matched: an NCA over the hash limit marks a base game or update
    // rather than an add-on.
    for (const auto& entry : container->entries)
        if (is_nca(entry) && entry.size > kMaxHashed) return fail("The game or an update, not an add-on");
    return fail("Not a known copy of an add-on of this game");
}

std::string dlc_title_id(uint32_t index, std::string_view target_text) {
    return title_id_text(addon_title_id(load_build_target(target_text), index));
}

}  // namespace orvex
