#pragma once
// The launcher's own records and their JSON forms. Field names are the JSON keys
// and their order is the order of the positional form and of every written object.
#include "common/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

using PathMap = std::map<std::string, std::string>;

struct State {
    std::string install;
    std::string mode;
    PathMap paths;
    std::string saves;
    bool fsr = false;
    bool dlss = false;
    bool freeUp = false;
    bool desktop = false;
    bool startMenu = false;
    bool originalsOffered = false;
    std::string onPlay = "hide";
    bool mods = true;
    bool showLog = false;
    bool controlsHint = true;
    bool cheats = true;
    bool straightToGame = false;
    std::vector<std::string> disabledMods;
    std::optional<std::string> icon;

    // Every text empty, every flag false, nothing listed: the starting value of
    // the few places that build a state from nothing (not the reading defaults).
    static State all_empty();
    bool operator==(const State&) const = default;
};

struct Played {
    std::string install;
    std::optional<uint64_t> lastPlayed;
    uint64_t seconds = 0;
    bool operator==(const Played&) const = default;
};

struct Plan {
    std::string mode;
    PathMap paths;
    std::string install;
    bool fsr = false;
    bool dlss = false;
    std::string saves;
    bool fresh = false;
    bool operator==(const Plan&) const = default;
};

struct Request {
    std::string mode;
    PathMap paths;
    bool operator==(const Request&) const = default;
};

struct ReportForm {
    std::string kind;
    std::string often;
    std::string text;
    bool log = false;
    bool save = false;
    bool buildLog = false;
    std::optional<std::string> crashLog;
    std::optional<int32_t> crashCode;
    bool operator==(const ReportForm&) const = default;
};

// What the player chose to uninstall. All but `launcher` is recorded in
// uninstall.json while the uninstall runs: a later start that finishes it never
// starts the launcher's own uninstaller.
struct UninstallChoices {
    std::string install;
    std::string saves;
    bool keepSaves = false;
    bool keepShots = false;
    bool keepMods = false;
    bool launcher = false;
    bool operator==(const UninstallChoices&) const = default;
};

struct GameCheats {
    bool running = false;
    std::vector<std::string> on;
};

// Reading: from a parsed JSON value (a command argument) or from a whole text (a
// state file). Both accept the object and the positional shape; the error is the
// reader's description of the fault. Neither throws, whatever the input.
template <class Record>
Result<Record> read_record(const nlohmann::json& value);
template <class Record>
Result<Record> read_record_text(std::string_view text);

// One value of a plain field kind, read exactly as record fields are (no
// conversion); the error is the reader's description. Command arguments use these.
Status read_field_value(const nlohmann::json& value, std::string& out);
Status read_field_value(const nlohmann::json& value, bool& out);
Status read_field_value(const nlohmann::json& value, std::vector<std::string>& out);

// Writing: objects with every field in field order, absent values as null.
nlohmann::ordered_json to_json(const State& state);
nlohmann::ordered_json to_json(const Played& played);
nlohmann::ordered_json to_json(const GameCheats& cheats);
nlohmann::ordered_json to_json(const UninstallChoices& choices);

}  // namespace orvex
