#include "main/arguments.h"

namespace orvex {

using json = nlohmann::json;

namespace {

// Whether any text in the value, at any depth, holds U+0000: the system would
// cut a path or a program's argument there, so no body ever sees one. Walked
// without recursion, as a page call may nest deeply.
bool holds_nul(const json& value) {
    std::vector<const json*> pending{&value};
    while (!pending.empty()) {
        const json* next = pending.back();
        pending.pop_back();
        if (next->is_string() && next->get_ref<const std::string&>().find('\0') != std::string::npos) return true;
        if (next->is_structured())
            for (const auto& inner : *next) pending.push_back(&inner);
    }
    return false;
}

}  // namespace

const json* Args::find(const char* key, bool optional) {
    if (failure_) return nullptr;
    if (payload_.is_bytes) {
        failure_ = "command `" + command_ + "` got raw bytes where it expects the argument `" + key + "`";
        return nullptr;
    }
    const json& object = payload_.json;
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end()) {
            if (!holds_nul(*it)) return &*it;
            invalid(key, "a text holds the character U+0000");
            return nullptr;
        }
    }
    if (!optional) failure_ = "missing argument `" + std::string(key) + "` for command `" + command_ + "`";
    return nullptr;
}

void Args::invalid(const char* key, const std::string& description) {
    failure_ = "invalid argument `" + std::string(key) + "` for command `" + command_ + "`: " + description;
}

template <class T>
T Args::required(const char* key) {
    T out{};
    const json* value = find(key, false);
    if (!value) return out;
    if (Status read = read_field_value(*value, out); !read) invalid(key, read.error());
    return out;
}

// An absent key and JSON null both mean none.
template <class T>
std::optional<T> Args::optional(const char* key) {
    const json* value = find(key, true);
    if (!value || value->is_null()) return std::nullopt;
    T out{};
    if (Status read = read_field_value(*value, out); !read) {
        invalid(key, read.error());
        return std::nullopt;
    }
    return out;
}

std::string Args::text(const char* key) { return required<std::string>(key); }
std::optional<std::string> Args::optional_text(const char* key) { return optional<std::string>(key); }
bool Args::flag(const char* key) { return required<bool>(key); }
std::optional<bool> Args::optional_flag(const char* key) { return optional<bool>(key); }
std::optional<std::vector<std::string>> Args::optional_texts(const char* key) {
    return optional<std::vector<std::string>>(key);
}

}  // namespace orvex
