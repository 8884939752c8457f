/*
 * Builds mod clash groups from either source and gives them one shape. Both sources fill a map
 * from each clashing file to its mod names and pass it to to_overlaps. to_overlaps attaches the
 * known-compatible mods, sorts the groups and removes identical ones. mod_clash_scan runs the game
 * with --mod-clashes and parses its tab-separated lines. mod_file_overlaps walks each mod's files
 * and keeps those held by two or more mods.
 */
#include "ready/mod_clashes.h"

#include "common/path_text.h"
#include "common/text.h"
#include "system/child_process.h"
#include "system/system_services.h"
#include "update/version.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace orvex {

namespace {

// Clashing file -> the mods replacing it, in the order they were met.
using Groups = std::map<std::string, std::vector<std::string>>;

std::vector<ModOverlap> to_overlaps(const Groups& groups) {
    std::vector<ModOverlap> overlaps;
    // The file name is dropped here. Two files clashing between the same mods, with the same ok
    // list, become equal entries and collapse into one after sort and unique.
    for (const auto& [file, mods] : groups) overlaps.push_back({mods, known_ok_mods(file, mods)});
    std::sort(overlaps.begin(), overlaps.end());
    overlaps.erase(std::unique(overlaps.begin(), overlaps.end()), overlaps.end());
    return overlaps;
}

std::vector<std::string> split_tabs(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Every tab ends a field and the rest forms the last one, so "a\tb\t" gives three fields, the
    // last one empty.
    for (size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        fields.emplace_back(line.substr(start, tab - start));
    fields.emplace_back(line.substr(start));
    return fields;
}

}  // namespace

nlohmann::ordered_json to_json(const ModOverlap& overlap) { return {{"mods", overlap.mods}, {"ok", overlap.ok}}; }

std::vector<std::string> known_ok_mods(const std::string& file, const std::vector<std::string>& mods) {
    // Only this one item text file has a known pairing.
    if (file != "data/common/text/ja/item_text.cfg.bin") return {};
    std::vector<std::string> ok;
    for (const char* word : {"overhaul", "translation"}) {
        std::vector<std::string> matching;
        for (const auto& mod : mods)
            if (ascii_lower(mod).find(word) != std::string::npos) matching.push_back(mod);
        // Exactly one mod per word is needed. Two overhauls, or no translation, give no ok list at
        // all.
        if (matching.size() != 1) return {};
        ok.push_back(matching.front());
    }
    return ok;
}

std::vector<ModOverlap> clash_lines_to_overlaps(const std::string& output) {
    Groups groups;
    for (const auto line : split_lines(output)) {
        const auto fields = split_tabs(line);
        if (fields.size() != 4 || fields[0] != "clash") continue;
        // Several lines for one file merge into one group, with each mod listed once.
        auto& mods = groups[fields[1]];
        for (const auto& mod : {fields[2], fields[3]})
            if (std::find(mods.begin(), mods.end(), mod) == mods.end()) mods.push_back(mod);
    }
    // Sorted so that groups naming the same mods compare equal in to_overlaps.
    for (auto& [file, mods] : groups) std::sort(mods.begin(), mods.end());
    return to_overlaps(groups);
}

std::optional<std::vector<ModOverlap>> mod_clash_scan(const std::string& executable, const std::string& version_text) {
    const auto version = game_version_from_text(version_text);
    // Versions up to 1.1.0 return none, so the caller falls back to its own scan.
    if (!version || *version <= Version{1, 1, 0}) return std::nullopt;
    const auto folder = parent_path(executable);
    if (!folder) return std::nullopt;
    ChildCommand command = system_command(executable);
    // Runs in the executable's folder with no input and with errors discarded; only standard
    // output is read.
    command.arg("--mod-clashes").current_dir(*folder).stdin_null().set_stdout(Stdio::pipe).set_stderr(Stdio::null);
    // Its own process group: anything the game starts that still holds its output
    // is killed with it at the limit, so the reading ends too.
    command.new_process_group();
    auto child = command.spawn();
    if (!child) return std::nullopt;
    // At 20 seconds the whole process group is killed, and the result counts as none.
    auto output = collect(*child, std::chrono::seconds(20), kill_process_group);
    if (!output || output->timed_out || !output->status.success()) return std::nullopt;
    // Output that is not valid UTF-8 is parsed as empty text. That gives an empty list, not none,
    // so the caller does not fall back to its own scan.
    return clash_lines_to_overlaps(is_valid_utf8(output->out) ? output->out : std::string());
}

std::vector<ModOverlap> mod_file_overlaps(const std::vector<ModRecord>& mods) {
    Groups groups;
    for (const auto& mod : mods)
        for (const auto& file : walk_mod_files(mod.root))
            if (file != "data/cpk_list.cfg.bin") groups[file].push_back(mod.name);
    // A file held by a single mod is no clash.
    std::erase_if(groups, [](const auto& group) { return group.second.size() < 2; });
    return to_overlaps(groups);
}

}  // namespace orvex
