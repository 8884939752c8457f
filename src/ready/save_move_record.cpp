/*
 * Keeps the record of a save move as JSON in saves-move.json beside the state file. from_json and
 * read_folders check every field's type, and the pair of places, before filling a SaveMove, so a
 * record that is not whole reads as none. write_save_move always writes every field, including the
 * digests and the noted folders. move_place joins a place's save locations with the folders the
 * record noted there. With an empty state file path, reading finds nothing, writing fails and
 * removing does nothing.
 */
#include "ready/save_move_record.h"

#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/path_text.h"
#include "ready/state_files.h"

#include <unistd.h>

namespace orvex {
namespace {

using json = nlohmann::ordered_json;

// Any phase other than copying is written as "emptying"; phase_of reads back only these two words,
// so any other word makes the whole record none.
const char* phase_word(SaveMovePhase phase) { return phase == SaveMovePhase::copying ? "copying" : "emptying"; }

std::optional<SaveMovePhase> phase_of(const std::string& word) {
    if (word == "copying") return SaveMovePhase::copying;
    if (word == "emptying") return SaveMovePhase::emptying;
    return std::nullopt;
}

json identity_json(const FolderIdentity& folder) {
    return {{"device", folder.device}, {"inode", folder.inode}, {"born", folder.born}};
}

// device and inode must read back as unsigned integers and born as any integer; one missing or
// mistyped field makes the identity, and so the record, none.
std::optional<FolderIdentity> identity_from_json(const json& value) {
    if (!value.is_object() || !value.contains("device") || !value["device"].is_number_unsigned() ||
        !value.contains("inode") || !value["inode"].is_number_unsigned() || !value.contains("born") ||
        !value["born"].is_number_integer())
        return std::nullopt;
    return FolderIdentity{value["device"], value["inode"], value["born"]};
}

json folders_json(const PlaceFolders& folders) {
    json saves = json::object();
    for (const auto& [below, folder] : folders.saves) saves[below] = identity_json(folder);
    // A place with no settings folder noted is written as null, which read_folders takes as none
    // noted rather than as a failure.
    return {{"settings", folders.settings ? identity_json(*folders.settings) : json(nullptr)}, {"saves", saves}};
}

// Whether `value` reads as a place's folders; into `folders`.
bool read_folders(const json& value, PlaceFolders& folders) {
    if (!value.is_object() || !value.contains("settings") || !value.contains("saves") || !value["saves"].is_object())
        return false;
    // Filled aside and moved into `folders` only once every entry reads, so a failure leaves the
    // caller's folders as they were.
    PlaceFolders read;
    if (!value["settings"].is_null()) {
        read.settings = identity_from_json(value["settings"]);
        if (!read.settings) return false;
    }
    for (const auto& [below, identity] : value["saves"].items()) {
        const auto folder = identity_from_json(identity);
        if (!folder) return false;
        read.saves[below] = *folder;
    }
    folders = std::move(read);
    return true;
}

std::optional<SaveMove> from_json(const json& value) {
    if (!value.is_object()) return std::nullopt;
    for (const char* key : {"install", "from", "to", "phase"})
        if (!value.contains(key) || !value[key].is_string()) return std::nullopt;
    if (!value.contains("made") || !value["made"].is_array()) return std::nullopt;
    SaveMove move;
    move.install = value["install"];
    move.from = value["from"];
    move.to = value["to"];
    const auto phase = phase_of(value["phase"]);
    // Only install to appdata or appdata to install is a move; equal or unknown places make the
    // record none.
    const bool places = (move.from == "install" && move.to == "appdata") || (move.from == "appdata" && move.to == "install");
    if (!phase || !places) return std::nullopt;
    move.phase = *phase;
    for (const auto& folder : value["made"]) {
        if (!folder.is_string()) return std::nullopt;
        move.made.push_back(folder);
    }
    // A record of an older launcher holds no digests: then only files of the
    // same bytes in both places count as copies.
    if (value.contains("copied")) {
        const json& copied = value["copied"];
        // When present, "copied" must be whole: a saves object of string digests and a settings
        // string, or the record is none.
        if (!copied.is_object() || !copied.contains("saves") || !copied["saves"].is_object() ||
            !copied.contains("settings") || !copied["settings"].is_string())
            return std::nullopt;
        for (const auto& [path, digest] : copied["saves"].items()) {
            if (!digest.is_string()) return std::nullopt;
            move.copied.saves[path] = digest;
        }
        move.copied.settings = copied["settings"];
    }
    // Without "folders" both PlaceFolders stay empty, so nothing in either place counts as the
    // move's.
    if (value.contains("folders")) {
        const json& folders = value["folders"];
        if (!folders.is_object() || !folders.contains("from") || !folders.contains("to") ||
            !read_folders(folders["from"], move.from_folders) || !read_folders(folders["to"], move.to_folders))
            return std::nullopt;
    }
    return move;
}

}  // namespace

MovePlace move_place(const SaveMove& move, const std::string& place) {
    // Any place other than move.from, an unknown word included, gets the folders noted for the new
    // place.
    return {save_locations(move.install, place), place == move.from ? move.from_folders : move.to_folders};
}

std::string save_move_path() { return with_file_name(state_file_path(), "saves-move.json"); }

std::optional<SaveMove> read_save_move() {
    if (state_file_path().empty()) return std::nullopt;
    const auto text = read_work_record(save_move_path());
    // Either level of the result being empty means there is no record text to read, and so no
    // move.
    if (!text || !*text) return std::nullopt;
    const auto value = parse_json<json>(**text);
    if (!value) return std::nullopt;
    return from_json(*value);
}

Status write_save_move(const SaveMove& move) {
    if (state_file_path().empty()) return fail(std::string(no_save_move_record));
    // Every field is written each time, so each step of a move updates the record by rewriting it
    // whole.
    const json value{{"install", move.install}, {"from", move.from},          {"to", move.to},
                     {"phase", phase_word(move.phase)}, {"made", move.made},
                     {"copied", {{"saves", move.copied.saves}, {"settings", move.copied.settings}}},
                     {"folders", {{"from", folders_json(move.from_folders)}, {"to", folders_json(move.to_folders)}}}};
    return write_work_record(save_move_path(), pretty_json(value));
}

void remove_save_move() {
    if (!state_file_path().empty()) ::unlink(save_move_path().c_str());
}

}  // namespace orvex
