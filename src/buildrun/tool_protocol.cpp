#include "buildrun/tool_protocol.h"

#include "common/decimal.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class Json>
std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Splits at every single space into at most `count` parts; the last part keeps
// the rest of the text, spaces included. Missing parts are none.
std::vector<std::optional<std::string_view>> split_spaces(std::string_view text, size_t count) {
    std::vector<std::optional<std::string_view>> parts(count);
    for (size_t i = 0; i < count; ++i) {
        if (i + 1 == count) {
            parts[i] = text;
            break;
        }
        const auto space = text.find(' ');
        if (space == std::string_view::npos) {
            parts[i] = text;
            break;
        }
        parts[i] = text.substr(0, space);
        text.remove_prefix(space + 1);
    }
    return parts;
}

std::optional<uint64_t> number(const std::optional<std::string_view>& part) {
    if (!part) return std::nullopt;
    return parse_unsigned_decimal(*part);
}

std::string text(const std::optional<std::string_view>& part) { return part ? std::string(*part) : std::string(); }

ToolLine event(std::string name, std::string payload) { return {ToolLine::event, std::move(name), std::move(payload)}; }

ToolLine steps_line(std::string_view rest) {
    json steps = json::parse(rest, nullptr, false);
    if (steps.is_discarded()) return {ToolLine::dropped, {}, {}};
    // The launcher's own last step: copying and unpacking the add-ons.
    if (steps.is_array())
        steps.push_back({{"id", "dlc"}, {"label", "Copying DLC"}, {"parts", json::object()}, {"seconds", 1}});
    return event("build-steps", compact(steps));
}

ToolLine file_line(std::string_view rest) {
    const auto parts = split_spaces(rest, 4);
    const std::string kind = text(parts[0]);
    ordered_json file;
    file["kind"] = kind;
    if (kind == "count" || kind == "wait") {
        file["key"] = "";
        file["seconds"] = 0;
        file["name"] = "";
        file["n"] = number(parts[1]).value_or(0);
    } else if (kind == "start") {
        file["key"] = text(parts[1]);
        file["seconds"] = number(parts[2]).value_or(0);
        file["name"] = parts[3] ? text(parts[3]) : text(parts[1]);
        file["n"] = 0;
    } else {
        file["key"] = text(parts[1]);
        file["seconds"] = 0;
        file["name"] = "";
        file["n"] = 0;
    }
    return event("build-file", compact(file));
}

std::optional<ToolLine> progress_line(std::string_view rest) {
    const auto parts = split_spaces(rest, 4);
    const auto done = number(parts[1]);
    const auto total = number(parts[2]);
    if (!done || !total) return std::nullopt;
    ordered_json progress;
    progress["step"] = text(parts[0]);
    progress["done"] = *done;
    progress["total"] = *total;
    progress["what"] = text(parts[3]);
    return event("build-progress", compact(progress));
}

}  // namespace

ToolLine read_tool_line(std::string_view line) {
    if (line.starts_with("@steps ")) return steps_line(line.substr(7));
    if (line.starts_with("@file ")) return file_line(line.substr(6));
    if (line.starts_with("@step ")) {
        const auto rest = line.substr(6);
        const auto space = rest.find(' ');
        if (space != std::string_view::npos) return event("build-step", build_step_payload(rest.substr(0, space), rest.substr(space + 1)));
    }
    if (line.starts_with("@progress ")) {
        if (auto progress = progress_line(line.substr(10))) return std::move(*progress);
    }
    return {ToolLine::log, {}, {}};
}

std::string build_step_payload(std::string_view id, std::string_view state) {
    ordered_json step;
    step["id"] = id;
    step["state"] = state;
    return compact(step);
}

std::string build_done_payload(bool ok, std::string_view message) {
    ordered_json done;
    done["ok"] = ok;
    done["message"] = message;
    return compact(done);
}

std::string json_string(std::string_view text) { return compact(json(text)); }

}  // namespace orvex
