#include "main/arguments.h"

namespace orvex {

using json = nlohmann::json;

std::string wrong_type(const json& value, const char* expected) {
    std::string shown;
    switch (value.type()) {
        case json::value_t::null: shown = "null"; break;
        case json::value_t::boolean: shown = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: shown = "integer `" + value.dump() + "`"; break;
        case json::value_t::number_float: shown = "floating point `" + value.dump() + "`"; break;
        case json::value_t::string:
            shown = "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
            break;
        case json::value_t::array: shown = "sequence"; break;
        case json::value_t::object: shown = "map"; break;
        default: shown = "value"; break;
    }
    return "invalid type: " + shown + ", expected " + expected;
}

const json* Args::find(const char* key, bool optional) {
    if (failure_) return nullptr;
    if (payload_.is_bytes) {
        failure_ = "command `" + command_ + "` got raw bytes where it expects the argument `" + key + "`";
        return nullptr;
    }
    const json& object = payload_.json;
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end()) return &*it;
    }
    if (!optional) failure_ = "missing argument `" + std::string(key) + "` for command `" + command_ + "`";
    return nullptr;
}

void Args::invalid(const char* key, const std::string& description) {
    failure_ = "invalid argument `" + std::string(key) + "` for command `" + command_ + "`: " + description;
}

std::string Args::text(const char* key) {
    const json* value = find(key, false);
    if (!value) return {};
    if (!value->is_string()) {
        invalid(key, wrong_type(*value, "a string"));
        return {};
    }
    return value->get<std::string>();
}

std::optional<std::string> Args::optional_text(const char* key) {
    const json* value = find(key, true);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
        invalid(key, wrong_type(*value, "a string"));
        return std::nullopt;
    }
    return value->get<std::string>();
}

bool Args::flag(const char* key) {
    const json* value = find(key, false);
    if (!value) return false;
    if (!value->is_boolean()) {
        invalid(key, wrong_type(*value, "a boolean"));
        return false;
    }
    return value->get<bool>();
}

std::optional<bool> Args::optional_flag(const char* key) {
    const json* value = find(key, true);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_boolean()) {
        invalid(key, wrong_type(*value, "a boolean"));
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::vector<std::string>> Args::optional_texts(const char* key) {
    const json* value = find(key, true);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_array()) {
        invalid(key, wrong_type(*value, "a sequence"));
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& item : *value) {
        if (!item.is_string()) {
            invalid(key, wrong_type(item, "a string"));
            return std::nullopt;
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace orvex
