#include "ready/save_move_record.h"

#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/path_text.h"
#include "ready/state_files.h"

#include <unistd.h>

namespace orvex {
namespace {

using json = nlohmann::ordered_json;

const char* phase_word(SaveMovePhase phase) { return phase == SaveMovePhase::copying ? "copying" : "emptying"; }

std::optional<SaveMovePhase> phase_of(const std::string& word) {
    if (word == "copying") return SaveMovePhase::copying;
    if (word == "emptying") return SaveMovePhase::emptying;
    return std::nullopt;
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
        if (!copied.is_object() || !copied.contains("saves") || !copied["saves"].is_object() ||
            !copied.contains("settings") || !copied["settings"].is_string())
            return std::nullopt;
        for (const auto& [path, digest] : copied["saves"].items()) {
            if (!digest.is_string()) return std::nullopt;
            move.copied.saves[path] = digest;
        }
        move.copied.settings = copied["settings"];
    }
    return move;
}

}  // namespace

std::string save_move_path() { return with_file_name(state_file_path(), "saves-move.json"); }

std::optional<SaveMove> read_save_move() {
    if (state_file_path().empty()) return std::nullopt;
    const auto text = read_work_record(save_move_path());
    if (!text || !*text) return std::nullopt;
    const auto value = parse_json<json>(**text);
    if (!value) return std::nullopt;
    return from_json(*value);
}

Status write_save_move(const SaveMove& move) {
    if (state_file_path().empty()) return fail(std::string(no_save_move_record));
    const json value{{"install", move.install}, {"from", move.from},          {"to", move.to},
                     {"phase", phase_word(move.phase)}, {"made", move.made},
                     {"copied", {{"saves", move.copied.saves}, {"settings", move.copied.settings}}}};
    return write_work_record(save_move_path(), pretty_json(value));
}

void remove_save_move() {
    if (!state_file_path().empty()) ::unlink(save_move_path().c_str());
}

}  // namespace orvex
