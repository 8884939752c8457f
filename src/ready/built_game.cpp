/*
 * Locates a built game inside an install folder and answers small questions about it: where its
 * executable is, what it prints for --version, which paths its game.ini sets, and which picture
 * serves as its icon. The executable and game.ini lookups each try three places in a fixed order.
 * Icon picking can pull the first embedded PNG out of an .ico file and write it beside that file,
 * so later calls find icon.png directly.
 */
#include "ready/built_game.h"

#include "common/atomic_file.h"
#include "common/file_tests.h"
#include "common/file_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "system/child_process.h"
#include "ready/state_files.h"

#include <array>
#include <cstdint>

namespace orvex {

namespace {

// Little-endian: the bytes 10 00 00 00 give 16; the caller has already checked that all four bytes
// lie inside the string.
uint32_t u32_le(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

constexpr std::string_view png_signature{"\x89PNG\r\n\x1a\n", 8};

// The first PNG image inside an .ico file, when one lies wholly inside it.
std::optional<std::string> first_png(const std::string& ico) {
    if (ico.size() <= 21) return std::nullopt;
    size_t count = static_cast<uint8_t>(ico[4]) | static_cast<size_t>(static_cast<uint8_t>(ico[5])) << 8;
    const uint64_t length = ico.size();
    for (size_t i = 0; i < count; ++i) {
        // Entry i starts at 6 + 16i, so the third entry starts at 38; its image size sits 8 bytes
        // in and its offset 12 bytes in.
        size_t entry = 6 + 16 * i;
        if (entry + 16 > length) break;
        uint64_t size = u32_le(ico, entry + 8);
        uint64_t offset = u32_le(ico, entry + 12);
        // The bounds are checked in 64 bits, so offset + size cannot wrap; an entry that points
        // outside the file is skipped rather than ending the search.
        if (offset > length - 8 || offset + size > length) continue;
        if (std::string_view(ico).substr(offset, 8) != png_signature) continue;
        return ico.substr(offset, size);
    }
    return std::nullopt;
}

}  // namespace

std::string game_executable_path(std::string_view install) {
    static constexpr std::array<std::string_view, 3> places{"work/build/orvex", "game/orvex", "orvex"};
    for (auto place : places) {
        std::string path = join_path(install, place);
        if (is_file(path)) return path;
    }
    // When none of the places exists, the first is returned, so callers test the result with
    // is_file.
    return join_path(install, places[0]);
}

std::string game_version_text(const std::string& executable) {
    // A game that hangs is given up on (and killed) once 5 whole seconds have passed.
    auto output = collect_output(system_command(executable).arg("--version"), std::chrono::seconds(5));
    if (!output || output->timed_out || !is_valid_utf8(output->out)) return {};
    return std::string(trim(output->out));
}

std::optional<std::string> game_ini_path_value(std::string_view install, std::string_view key) {
    static constexpr std::array<std::string_view, 3> places{"work/build/game.ini", "game/game.ini", "game.ini"};
    Result<std::string> text = fail("");
    for (auto place : places) {
        // A folder, an unreadable file or one that is not UTF-8 text is passed over.
        text = read_file_text(join_path(install, place));
        if (text) break;
    }
    if (!text) return std::nullopt;
    return game_ini_path_in(*text, install, key);
}

std::optional<std::string> game_ini_path_in(std::string_view game_ini, std::string_view install, std::string_view key) {
    for (auto line : split_lines(game_ini)) {
        // The key must be followed directly by '=', so ORVEX_SAVE matches neither ORVEX_SAVE_DIR=
        // nor ORVEX_SAVE =.
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
        std::string value(trim(line.substr(key.size() + 1)));
        if (value.starts_with('/')) return value;
        // A relative value is joined to work/build even when game.ini was read from another of the
        // three places; for example, ../../save gives <install>/work/build/../../save.
        return join_path(join_path(install, "work/build"), value);
    }
    return std::nullopt;
}

std::optional<std::string> pick_icon(std::string_view folder) {
    for (auto name : {"icon.jpg", "icon.png"}) {
        std::string path = join_path(folder, name);
        if (is_file(path)) return path;
    }
    std::string ico_path = join_path(folder, "orvex.ico");
    if (!is_file(ico_path)) return std::nullopt;
    auto ico = read_file(ico_path, icon_file_cap);
    // An .ico that cannot be read, or that holds no usable PNG, is still returned as the icon.
    if (!ico) return ico_path;
    auto png = first_png(*ico);
    if (!png) return ico_path;
    std::string png_path = join_path(folder, "icon.png");
    // Written aside and renamed, so an icon.png cut short (a full disk) is never
    // left to be named by every later call; the .ico itself shows meanwhile.
    if (!write_file_atomically(png_path, *png)) return ico_path;
    return png_path;
}

std::optional<State> load_built_state() {
    auto state = read_state_file();
    if (!state || !is_file(game_executable_path(state->install))) return std::nullopt;
    // Only the state in memory is filled; the file on disk keeps its empty icon.
    if (!state->icon) state->icon = pick_icon(join_path(state->install, "work/icon"));
    return state;
}

}  // namespace orvex
