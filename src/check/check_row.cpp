/*
 * Serialises a check row as an ordered JSON object, so its keys keep declaration order.
 */
#include "check/check_row.h"

namespace orvex {

nlohmann::ordered_json to_json(const CheckRow& row) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["label"] = row.label;
    json["state"] = row.state;
    json["detail"] = row.detail;
    return json;
}

}  // namespace orvex
