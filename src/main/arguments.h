#pragma once
// Reads a command's arguments from the page's payload, in the order the body
// asks for them. The first argument that cannot be read is remembered and every
// later read is skipped, so a body reads all its arguments and then checks once:
//
//     auto install = args.text("install");
//     auto on = args.flag("on");
//     if (args.failed()) return args.rejection();
//
// A text holding U+0000 anywhere in an argument (a record's fields and a list's
// items too) makes that argument invalid.
#include "common/result.h"
#include "shell/invocation.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex {

class Args {
public:
    Args(std::string command, const Payload& payload) : command_(std::move(command)), payload_(payload) {}

    std::string text(const char* key);
    std::optional<std::string> optional_text(const char* key);
    bool flag(const char* key);
    std::optional<bool> optional_flag(const char* key);
    std::optional<std::vector<std::string>> optional_texts(const char* key);

    // A record (State, Plan, Request, ReportForm) as its object or positional array.
    template <class Record>
    Record record(const char* key);

    bool failed() const { return failure_.has_value(); }
    Error rejection() const { return fail(failure_.value_or("")); }
    const std::string& command() const { return command_; }

private:
    // The value under `key`, or none: absent (and `optional`), or a failure noted.
    const nlohmann::json* find(const char* key, bool optional);
    void invalid(const char* key, const std::string& description);
    template <class T>
    T required(const char* key);
    template <class T>
    std::optional<T> optional(const char* key);

    std::string command_;
    const Payload& payload_;
    std::optional<std::string> failure_;
};

}  // namespace orvex

#include "ready/records.h"

namespace orvex {

template <class Record>
Record Args::record(const char* key) {
    const nlohmann::json* value = find(key, false);
    if (!value) return Record{};
    auto read = read_record<Record>(*value);
    if (!read) {
        invalid(key, read.error());
        return Record{};
    }
    return std::move(read).value();
}

}  // namespace orvex
