/*
 * Reads and writes the launcher's JSON records through one field table per record type, each table
 * listing keys, members and which are required. RecordReader fills a default-made record either
 * from an object, field by key, or from an array, field by position, refusing duplicates, wrong
 * types, missing required fields and bad lengths with error texts. read_record works on an already
 * parsed value; read_record_text feeds the reader from a parser callback while the text is still
 * being parsed. write_record emits every field in table order, so the table sets both the
 * positional shape and the written key order.
 */
#include "ready/records.h"

#include "common/json_parse.h"
#include "common/json_text.h"

#include <array>
#include <cstddef>
#include <exception>
#include <limits>
#include <tuple>
#include <utility>

namespace orvex {
namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Field tables: one per record, shared by both shapes, both sources and the
// writer. The member's C++ type decides the JSON kind; the struct's default
// member values are the reading defaults of the fields that are not required.

template <class R, class T>
struct Field {
    // Matched exactly against an object's key; the writer uses it as the key too.
    const char* key;
    // The member's type picks the read_value overload and so the one JSON kind accepted.
    T R::*member;
    // Absent from an object, a required field fails the read; in an array, the last required
    // field's index sets the shortest length allowed.
    bool required;
};

// Declared but never defined: a record type without a table of its own can't be read or written.
template <class R>
struct Fields;

template <>
struct Fields<State> {
    // Named in the "struct State" of the error texts.
    static constexpr const char* name = "State";
    // The order is the positional shape: array element 0 is install, 1 is mode, and so on. With 9
    // leading required fields out of 18, an array of 9 to 18 elements is accepted.
    static constexpr auto list = std::make_tuple(
        Field{"install", &State::install, true},
        Field{"mode", &State::mode, true},
        Field{"paths", &State::paths, true},
        Field{"saves", &State::saves, true},
        Field{"fsr", &State::fsr, true},
        Field{"dlss", &State::dlss, true},
        Field{"freeUp", &State::freeUp, true},
        Field{"desktop", &State::desktop, true},
        Field{"startMenu", &State::startMenu, true},
        Field{"originalsOffered", &State::originalsOffered, false},
        Field{"onPlay", &State::onPlay, false},
        Field{"mods", &State::mods, false},
        Field{"showLog", &State::showLog, false},
        Field{"controlsHint", &State::controlsHint, false},
        Field{"cheats", &State::cheats, false},
        Field{"straightToGame", &State::straightToGame, false},
        Field{"disabledMods", &State::disabledMods, false},
        Field{"icon", &State::icon, false});
};

template <>
struct Fields<Played> {
    static constexpr const char* name = "Played";
    // lastPlayed is optional but sits before the required seconds, so an array must still hold all
    // 3 elements: needed is 2 + 1.
    static constexpr auto list = std::make_tuple(
        Field{"install", &Played::install, true},
        Field{"lastPlayed", &Played::lastPlayed, false},
        Field{"seconds", &Played::seconds, true});
};

template <>
struct Fields<Plan> {
    static constexpr const char* name = "Plan";
    // Only the last field is optional, so an array of 6 or 7 elements is accepted.
    static constexpr auto list = std::make_tuple(
        Field{"mode", &Plan::mode, true},
        Field{"paths", &Plan::paths, true},
        Field{"install", &Plan::install, true},
        Field{"fsr", &Plan::fsr, true},
        Field{"dlss", &Plan::dlss, true},
        Field{"saves", &Plan::saves, true},
        Field{"fresh", &Plan::fresh, false});
};

template <>
struct Fields<Request> {
    static constexpr const char* name = "Request";
    static constexpr auto list = std::make_tuple(
        Field{"mode", &Request::mode, true},
        Field{"paths", &Request::paths, true});
};

template <>
struct Fields<ReportForm> {
    static constexpr const char* name = "ReportForm";
    // Arrays of 6 to 8 elements are accepted: the two crash fields are optional and come last.
    static constexpr auto list = std::make_tuple(
        Field{"kind", &ReportForm::kind, true},
        Field{"often", &ReportForm::often, true},
        Field{"text", &ReportForm::text, true},
        Field{"log", &ReportForm::log, true},
        Field{"save", &ReportForm::save, true},
        Field{"buildLog", &ReportForm::buildLog, true},
        Field{"crashLog", &ReportForm::crashLog, false},
        Field{"crashCode", &ReportForm::crashCode, false});
};

template <>
struct Fields<GameCheats> {
    // Only written by to_json below; no reader is instantiated for this record.
    static constexpr const char* name = "GameCheats";
    static constexpr auto list = std::make_tuple(
        Field{"running", &GameCheats::running, true},
        Field{"on", &GameCheats::on, true});
};

template <>
struct Fields<UninstallChoices> {
    static constexpr const char* name = "UninstallChoices";
    // All five fields are required, so an array must have exactly 5 elements.
    static constexpr auto list = std::make_tuple(
        Field{"install", &UninstallChoices::install, true},
        Field{"saves", &UninstallChoices::saves, true},
        Field{"keepSaves", &UninstallChoices::keepSaves, true},
        Field{"keepShots", &UninstallChoices::keepShots, true},
        Field{"keepMods", &UninstallChoices::keepMods, true});
};

// The number of entries in the record's table, which sizes seen_: 18 for State.
template <class R>
constexpr size_t field_count = std::tuple_size_v<std::decay_t<decltype(Fields<R>::list)>>;

// Calls `visit(index, field)` for every field in order until it returns false.
template <class R, class Visit>
void for_each_field(Visit&& visit) {
    std::apply(
        [&](const auto&... field) {
            // The && fold evaluates left to right and stops at the first false, and index counts
            // tuple positions, so it matches the seen_ slots and array positions.
            size_t index = 0;
            (visit(index++, field) && ...);
        },
        Fields<R>::list);
}

// ---------------------------------------------------------------------------
// Values of one kind. No conversions: each kind takes exactly its JSON type.

// A wrong-typed text is quoted only as far as this many bytes, so that an error
// sentence stays short whatever the page sent.
constexpr size_t quoted_limit = 64;

// The text quoted as JSON; a longer one is cut at a character boundary and
// followed by "…".
std::string quoted(const json& text) {
    // get_ref requires a string value; found calls this only for strings.
    const auto& whole = text.get_ref<const std::string&>();
    if (whole.size() <= quoted_limit) return compact_json(text);
    size_t cut = quoted_limit;
    while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) --cut;
    // The "…" follows the closing quote that compact_json adds.
    return compact_json(json(whole.substr(0, cut))) + "\u2026";
}

// What was found, in the words of the error texts.
std::string found(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + compact_json(value) + "`";
        case json::value_t::number_float: return "floating point `" + compact_json(value) + "`";
        case json::value_t::string: return "string " + quoted(value);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::binary: return "bytes";
        // A discarded value falls through to "nothing".
        case json::value_t::discarded: break;
    }
    return "nothing";
}

Error invalid_type(const json& value, std::string_view expected) {
    // For example "invalid type: string \"x\", expected a boolean".
    return fail("invalid type: " + found(value) + ", expected " + std::string(expected));
}

Status read_value(const json& value, std::string& out) {
    if (!value.is_string()) return invalid_type(value, "a string");
    out = value.get_ref<const std::string&>();
    return {};
}

Status read_value(const json& value, bool& out) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    out = value.get<bool>();
    return {};
}

Status read_value(const json& value, uint64_t& out) {
    // A float is never accepted, even 1.0: it reaches the invalid type error at the end.
    if (value.is_number_unsigned()) {
        out = value.get<uint64_t>();
        return {};
    }
    if (value.is_number_integer()) {  // a negative number (or a built value)
        const int64_t number = value.get<int64_t>();
        if (number < 0) return fail("invalid value: integer `" + compact_json(value) + "`, expected u64");
        out = static_cast<uint64_t>(number);
        return {};
    }
    return invalid_type(value, "u64");
}

Status read_value(const json& value, int32_t& out) {
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    bool fits = false;
    // An unsigned value can only be too large, so only the upper bound is checked; 2147483648
    // fails with "invalid value", not "invalid type".
    if (value.is_number_unsigned()) fits = value.get<uint64_t>() <= static_cast<uint64_t>(high);
    else if (value.is_number_integer()) fits = value.get<int64_t>() >= low && value.get<int64_t>() <= high;
    else return invalid_type(value, "i32");
    if (!fits) return fail("invalid value: integer `" + compact_json(value) + "`, expected i32");
    // get<int64_t> holds any value that passed the range check, whether it was stored signed or
    // unsigned.
    out = static_cast<int32_t>(value.get<int64_t>());
    return {};
}

Status read_value(const json& value, PathMap& out) {
    if (!value.is_object()) return invalid_type(value, "a map");
    // Built aside and assigned only once every entry is a string, so on a failure out keeps what
    // it held.
    PathMap map;
    for (const auto& [key, entry] : value.items()) {
        std::string text;
        if (Status read = read_value(entry, text); !read) return read;
        map[key] = std::move(text);
    }
    out = std::move(map);
    return {};
}

Status read_value(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const auto& entry : value) {
        // The string is read in place into the new last element; a failure leaves out untouched,
        // since list is discarded.
        if (Status read = read_value(entry, list.emplace_back()); !read) return read;
    }
    out = std::move(list);
    return {};
}

template <class T>
Status read_value(const json& value, std::optional<T>& out) {
    // An explicit null empties the optional; a field that is left out instead keeps the record's
    // default.
    if (value.is_null()) {
        out.reset();
        return {};
    }
    T inner{};
    if (Status read = read_value(value, inner); !read) return read;
    out = std::move(inner);
    return {};
}

template <class T>
nlohmann::ordered_json write_value(const T& value) {
    return nlohmann::ordered_json(value);
}

template <class T>
nlohmann::ordered_json write_value(const std::optional<T>& value) {
    // An empty optional is written as null, which reads back as empty.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// ---------------------------------------------------------------------------
// Reading one record member by member (object shape) or element by element
// (positional shape). The same reader serves a parsed value and a text that is
// still being parsed.

template <class R>
class RecordReader {
public:
    // A linear search of the table by key. A second appearance of a key fails with "duplicate
    // field" before its value is looked at.
    Status member(std::string_view key, const json& value) {
        Status status;
        for_each_field<R>([&](size_t index, const auto& field) {
            if (key != field.key) return true;
            if (seen_[index]) status = fail("duplicate field `" + std::string(field.key) + "`");
            else status = read_value(value, record_.*field.member);
            seen_[index] = true;
            return false;
        });
        return status;  // an unknown key is skipped
    }

    Status element(const json& value) {
        // elements_ counts every element, including those past the last field, which match no
        // index and are read into nothing, so finish_array can report the true length.
        const size_t position = elements_++;
        Status status;
        for_each_field<R>([&](size_t index, const auto& field) {
            if (index != position) return true;
            status = read_value(value, record_.*field.member);
            seen_[index] = true;
            return false;
        });
        return status;  // elements past the last field are counted, then refused
    }

    Result<R> finish_object() {
        const char* missing = nullptr;
        for_each_field<R>([&](size_t index, const auto& field) {
            // The first missing required field in table order is reported, whatever order the text
            // had.
            if (field.required && !seen_[index]) missing = field.key;
            return missing == nullptr;
        });
        if (missing) return fail("missing field `" + std::string(missing) + "`");
        return std::move(record_);
    }

    Result<R> finish_array() {
        size_t needed = 0;
        for_each_field<R>([&](size_t index, const auto& field) {
            if (field.required) needed = index + 1;
            return true;
        });
        // For Played, [ "x", 5 ] gives "invalid length 2, expected struct Played with 3 elements",
        // and so does any array longer than the table.
        if (elements_ < needed || elements_ > field_count<R>) {
            return fail("invalid length " + std::to_string(elements_) + ", expected struct " + Fields<R>::name +
                        " with " + std::to_string(field_count<R>) + " elements");
        }
        return std::move(record_);
    }

private:
    // Made by default, so a field not met keeps its struct default.
    R record_{};
    // Which table entries have been met, by index; shared by both shapes.
    std::array<bool, field_count<R>> seen_{};
    size_t elements_ = 0;
};

template <class R>
Error not_a_record(const json& value) {
    return invalid_type(value, std::string("struct ") + Fields<R>::name);
}

template <class R>
Result<R> read_parsed(const json& value) {
    RecordReader<R> reader;
    if (value.is_object()) {
        // items() of a parsed nlohmann::json come in key order, and a duplicate key was already
        // merged by the parser, so only read_text can report duplicates.
        for (const auto& [key, member] : value.items())
            if (Status read = reader.member(key, member); !read) return Error{read.error()};
        return reader.finish_object();
    }
    if (value.is_array()) {
        for (const auto& element : value)
            if (Status read = reader.element(element); !read) return Error{read.error()};
        return reader.finish_array();
    }
    // A value that is neither an object nor an array, e.g. 5, gives "invalid type: integer `5`,
    // expected struct …".
    return not_a_record<R>(value);
}

// Thrown from the parser callback to stop parsing at the first refused member.
struct Refused {};

// The parser's message without its "[json.exception.…] " prefix.
std::string parse_message(const std::exception& error) {
    // "[json.exception.parse_error.101] parse error at …" becomes "parse error at …"; a text not
    // in that form is kept whole.
    std::string_view text = error.what();
    if (!text.empty() && text.front() == '[') {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

// Reads the top-level members or elements as soon as each is parsed, so a key met
// twice is seen (a parsed object would keep only one) and faults come in text order.
template <class R>
Result<R> read_text(std::string_view text) {
    // A byte-order mark is not white space; the parser would skip it silently.
    if (text.starts_with("\xEF\xBB\xBF")) return fail("expected a JSON value at line 1, column 1");
    // Set at the top value's start event; it stays unknown for a top value that is neither an
    // object nor an array.
    enum class Top { unknown, object, array } top = Top::unknown;
    RecordReader<R> reader;
    std::string key;
    std::string refusal;
    // Depth 0 is the top value itself and depth 1 its members. A nested member object or array
    // reaches the reader at its end event, when it is whole; its own start event and everything
    // deeper pass through untouched.
    const json::parser_callback_t callback = [&](int depth, json::parse_event_t event, json& parsed) {
        using E = json::parse_event_t;
        // The top value is kept (true) so that, when it isn't a record, not_a_record can name what
        // it was.
        if (depth == 0) {
            if (event == E::object_start) top = Top::object;
            if (event == E::array_start) top = Top::array;
            return true;
        }
        if (depth != 1 || top == Top::unknown) return true;
        if (event == E::key) {
            // Held for the value or end event of the same member that follows.
            key = parsed.get<std::string>();
            return true;
        }
        if (event != E::value && event != E::object_end && event != E::array_end) return true;
        const Status read = top == Top::object ? reader.member(key, parsed) : reader.element(parsed);
        if (!read) {
            refusal = read.error();
            // Returning false would only drop the value, so the exception is what stops the parse
            // at the first refusal.
            throw Refused{};
        }
        // Dropping each member as it is read keeps the parsed tree from holding the whole record a
        // second time.
        return false;  // read already; the value need not be kept
    };
    try {
        // The last two arguments make parse errors throw and refuse comments.
        const json value = json::parse(text.begin(), text.end(), depth_limited<json>(callback), true, false);
        if (top == Top::object) return reader.finish_object();
        if (top == Top::array) return reader.finish_array();
        return not_a_record<R>(value);
    } catch (const Refused&) {
        return fail(refusal);
    } catch (const std::exception& error) {
        // Syntax errors and the parser's other failures land here, without their bracketed prefix.
        return fail(parse_message(error));
    }
}

template <class R>
nlohmann::ordered_json write_record(const R& record) {
    // ordered_json keeps insertion order, so the keys come out in table order.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for_each_field<R>([&](size_t, const auto& field) {
        object[field.key] = write_value(record.*field.member);
        return true;
    });
    return object;
}

}  // namespace

State State::all_empty() {
    // Unlike a default State, onPlay is emptied and mods, controlsHint and cheats are set to
    // false.
    State state;
    state.onPlay.clear();
    state.mods = false;
    state.controlsHint = false;
    state.cheats = false;
    return state;
}

template <class Record>
Result<Record> read_record(const nlohmann::json& value) {
    try {
        return read_parsed<Record>(value);
    } catch (const std::exception& error) {  // only an allocation failure can get here
        return fail(error.what());
    }
}

template <class Record>
Result<Record> read_record_text(std::string_view text) {
    return read_text<Record>(text);
}

// Instantiates both readers for each record listed; these six are the types that other files can
// read.
#define ORVEX_RECORD_READERS(R)                                      \
    template Result<R> read_record<R>(const nlohmann::json& value); \
    template Result<R> read_record_text<R>(std::string_view text);
ORVEX_RECORD_READERS(State)
ORVEX_RECORD_READERS(Played)
ORVEX_RECORD_READERS(Plan)
ORVEX_RECORD_READERS(Request)
ORVEX_RECORD_READERS(ReportForm)
ORVEX_RECORD_READERS(UninstallChoices)
#undef ORVEX_RECORD_READERS

Status read_field_value(const nlohmann::json& value, std::string& out) { return read_value(value, out); }
// These give other files the same single-value checks and error texts that record fields get.
Status read_field_value(const nlohmann::json& value, bool& out) { return read_value(value, out); }
Status read_field_value(const nlohmann::json& value, std::vector<std::string>& out) { return read_value(value, out); }

// Writers for four records; each writes every field, with null for an empty optional.
nlohmann::ordered_json to_json(const State& state) { return write_record(state); }
nlohmann::ordered_json to_json(const Played& played) { return write_record(played); }
nlohmann::ordered_json to_json(const GameCheats& cheats) { return write_record(cheats); }
nlohmann::ordered_json to_json(const UninstallChoices& choices) { return write_record(choices); }

}  // namespace orvex
