#include "buildrun/tool_protocol.h"

#include "buildrun/line_cut.h"
#include "common/decimal.h"
#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/quoted_text.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace orvex {
namespace {

using nlohmann::json;

// Splits at every single space into at most four parts; the last part keeps the
// rest of the text, spaces included. Missing parts are none.
using FourParts = std::array<std::optional<std::string_view>, 4>;
FourParts split_spaces(std::string_view text) {
    FourParts parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 == parts.size()) {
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

ToolLine event(BuildEvent built) { return {ToolLine::event, std::move(built)}; }

// The texts of a protocol line that the page is sent are cut to this length, so
// that what waits for the page stays small whatever the tool prints.
constexpr size_t kTextLimit = 4096;

std::string cut(std::string_view text) { return cut_line(text, kTextLimit); }

bool lists_compile(const json& steps) {
    for (const auto& step : steps)
        if (step.is_object() && step.contains("id") && step["id"] == "compile") return true;
    return false;
}

// Deeper nesting than any step list needs counts as not valid JSON: writing a
// value nested tens of thousands of levels deep back out would overflow the stack.
constexpr int kMaxStepsDepth = 128;

ToolLine steps_line(std::string_view rest) {
    auto steps = parse_json<json>(rest, kMaxStepsDepth);
    if (!steps) return {ToolLine::dropped, {}};
    // The launcher's own last step: copying and unpacking the add-ons.
    if (steps->is_array())
        steps->push_back({{"id", "dlc"}, {"label", "Copying DLC"}, {"parts", json::object()}, {"seconds", 1}});
    BuildEvent built{"build-steps", compact_json(*steps)};
    built.step_list = steps->is_array();
    built.lists_compile = built.step_list && lists_compile(*steps);
    return event(std::move(built));
}

// The payloads of frequent lines are written directly: a long build sends
// hundreds of thousands of them.
void append_json_string(std::string& out, std::string_view text) { append_quoted(out, text, QuoteStyle::json); }

struct JsonObject {
    std::string text = "{";
    JsonObject& field(std::string_view key, std::string_view value) {
        name(key);
        append_json_string(text, value);
        return *this;
    }
    JsonObject& field(std::string_view key, uint64_t value) {
        name(key);
        text += std::to_string(value);
        return *this;
    }
    JsonObject& flag(std::string_view key, bool value) {
        name(key);
        text += value ? "true" : "false";
        return *this;
    }
    std::string done() {
        text += '}';
        return std::move(text);
    }

private:
    void name(std::string_view key) {
        if (text.size() > 1) text += ',';
        append_json_string(text, key);
        text += ':';
    }
};

ToolLine file_line(std::string_view rest) {
    const auto parts = split_spaces(rest);
    const std::string kind = cut(parts[0].value_or(""));
    const std::string p1 = cut(parts[1].value_or(""));
    JsonObject file;
    file.field("kind", kind);
    if (kind == "count" || kind == "wait") {
        file.field("key", "").field("seconds", uint64_t{0}).field("name", "").field("n", number(parts[1]).value_or(0));
    } else if (kind == "start") {
        file.field("key", p1).field("seconds", number(parts[2]).value_or(0)).field("name", parts[3] ? cut(*parts[3]) : p1).field("n", uint64_t{0});
    } else {
        file.field("key", p1).field("seconds", uint64_t{0}).field("name", "").field("n", uint64_t{0});
    }
    return event({"build-file", file.done(), p1, kind});
}

std::optional<ToolLine> progress_line(std::string_view rest) {
    const auto parts = split_spaces(rest);
    const auto done = number(parts[1]);
    const auto total = number(parts[2]);
    if (!done || !total) return std::nullopt;
    std::string step = cut(parts[0].value_or(""));
    std::string payload = JsonObject()
                              .field("step", step)
                              .field("done", *done)
                              .field("total", *total)
                              .field("what", cut(parts[3].value_or("")))
                              .done();
    return event({"build-progress", std::move(payload), std::move(step)});
}

}  // namespace

ToolLine read_tool_line(std::string_view line) {
    if (line.starts_with("@steps ")) return steps_line(line.substr(7));
    if (line.starts_with("@file ")) return file_line(line.substr(6));
    if (line.starts_with("@step ")) {
        const auto rest = line.substr(6);
        const auto space = rest.find(' ');
        if (space != std::string_view::npos)
            return event(build_step_event(cut(rest.substr(0, space)), cut(rest.substr(space + 1))));
    }
    if (line.starts_with("@progress ")) {
        if (auto progress = progress_line(line.substr(10))) return std::move(*progress);
    }
    return {ToolLine::log, {}};
}

std::string build_step_payload(std::string_view id, std::string_view state) {
    return JsonObject().field("id", id).field("state", state).done();
}

std::string build_done_payload(bool ok, std::string_view message) {
    return JsonObject().flag("ok", ok).field("message", message).done();
}

BuildEvent build_step_event(std::string_view id, std::string_view state) {
    return {"build-step", build_step_payload(id, state), std::string(id), std::string(state)};
}

BuildEvent build_done_event(bool ok, std::string_view message) { return {"build-done", build_done_payload(ok, message)}; }

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

}  // namespace orvex
