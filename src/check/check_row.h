#pragma once
// One row of the dump check as the Check screen shows it.
#include <string>

#include <nlohmann/json.hpp>

namespace orvex {

struct CheckRow {
    std::string label;   // "Base game", "Update", "ExeFS", "RomFS", "Keys", "DLC", "Version"
    std::string state;   // "ok", "warn" or "bad"
    std::string detail;  // the sentence beside the label
    bool operator==(const CheckRow&) const = default;
};

// {"label", "state", "detail"} in that order.
nlohmann::ordered_json to_json(const CheckRow& row);

}  // namespace orvex
