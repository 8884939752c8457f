/*
 * Parses the target TOML text into a BuildTarget. It throws std::runtime_error only for text that
 * does not parse, or that lacks the [title] table or its application_id. Other gaps fall back to
 * zero or are skipped.
 */
#include "check/build_target.h"

#include "check/number_text.h"

#include <stdexcept>

#include <toml++/toml.h>

namespace orvex {

BuildTarget load_build_target(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text, std::string_view("target.toml"));
    } catch (const toml::parse_error& error) {
        throw std::runtime_error("target.toml does not parse: " + std::string(error.description()));
    }

    BuildTarget target;
    const toml::table* title = root["title"].as_table();
    if (!title) throw std::runtime_error("target.toml has no [title] table");
    const toml::node* id = title->get("application_id");
    if (!id) throw std::runtime_error("target.toml has no application_id in [title]");
    const auto* id_text = id->as_string();
    // An application_id that is not a string, or is not hexadecimal, leaves the ID at 0 instead of
    // throwing.
    target.application_id = parse_hex_u64(id_text ? std::string_view(id_text->get()) : "0").value_or(0);

    if (const toml::table* dlc = root["dlc"].as_table()) {
        // Byte order of the keys, so that of two keys with the same digest the one
        // sorting last wins whatever order the parser keeps.
        std::map<std::string, const toml::node*, std::less<>> entries;
        for (const auto& [key, value] : *dlc) entries.emplace(std::string(key.str()), &value);
        // Keys that are not decimal indexes and values that are not strings are skipped. A
        // repeated digest keeps the index of the key that sorts last.
        for (const auto& [key, value] : entries) {
            const auto index = parse_decimal_u32(key);
            const auto* digest = value->as_string();
            if (!index || !digest) continue;
            target.dlc.insert_or_assign(digest->get(), *index);
        }
    }

    if (const auto* bytes = root["extracted"]["romfs_bytes"].as_integer())
        target.romfs_bytes = static_cast<uint64_t>(bytes->get());
    return target;
}

}  // namespace orvex
