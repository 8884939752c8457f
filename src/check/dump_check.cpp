/*
 * Checks the player's chosen inputs against the build target and returns one row per input in the
 * order the Check screen shows them, followed by a fixed Version row. check_game chooses folders
 * mode only when the request's mode is exactly "folders" and otherwise uses files mode. Files mode
 * opens each chosen container and judges its title through title_row, which tries tickets first,
 * then metadata, then the file name. It also collects the rights IDs of tickets that need a title
 * key, so that the Keys row can look for them. Folders mode checks for ExeFS files and compares
 * the RomFS tree's total bytes with the target. Both modes end with the DLC row, which is told
 * whether the Keys row just added is ok.
 */
#include "check/dump_check.h"

#include "check/container.h"
#include "check/content_meta.h"
#include "check/key_rows.h"
#include "check/number_text.h"
#include "check/tickets.h"
#include "common/folder_entries.h"
#include "common/path_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace orvex {
namespace {

// A chosen input: present in the paths and not empty.
std::optional<std::string> chosen(const Request& request, const std::string& key) {
    // A missing key and an empty path both give none, so an input the player cleared counts as not
    // chosen.
    const auto found = request.paths.find(key);
    if (found == request.paths.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// Canonical paths let two spellings of one file match, such as "./a.nsp" and "a.nsp", or a link
// and its target. If either path cannot be resolved, for example because it does not exist, the
// texts are compared as given.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error_a, error_b;
    const fs::path resolved_a = fs::canonical(a, error_a);
    const fs::path resolved_b = fs::canonical(b, error_b);
    if (!error_a && !error_b) return resolved_a == resolved_b;
    return a == b;
}

// What a container's tickets and metadata say about its title.
struct TitleIds {
    std::vector<uint64_t> tickets;
    std::vector<uint64_t> metadata;

    // True when the ID appears among either the ticket IDs or the metadata IDs.
    bool names(uint64_t id) const {
        return std::ranges::find(tickets, id) != tickets.end() || std::ranges::find(metadata, id) != metadata.end();
    }
    bool any() const { return !tickets.empty() || !metadata.empty(); }
};

// The row of a file that should hold `wanted`: what its tickets and metadata say,
// else what its name says.
struct TitleRules {
    std::string label;
    uint64_t wanted = 0;
    uint64_t other = 0;
    uint64_t application = 0;
    UpdateKind name_of_other = UpdateKind::unknown;
    std::string found;            // followed by " · " and the wanted ID
    std::string is_other;
    std::string not_this_game;
    std::string name_says_other;
};

// Evidence is taken in a fixed order. The wanted ID wins even when the other ID also appears. Next
// comes the other ID, then any unrelated ID. The file name is read only when there is no ticket
// and no metadata. Example: with base_rules, a file whose only ticket names the update gives "This
// is the update…".
CheckRow title_row(const Container& container, const std::string& path, const TitleRules& rules) {
    const TitleIds ids{ticket_title_ids(container.entries), cnmt_title_ids(container.entries, path)};
    if (ids.names(rules.wanted)) return {rules.label, "ok", rules.found + " \u00b7 " + title_id_text(rules.wanted)};
    if (ids.names(rules.other)) return {rules.label, "bad", rules.is_other};
    if (ids.any()) return {rules.label, "bad", rules.not_this_game};
    // A name that gives unknown, or gives the wanted kind, falls through to the warning.
    if (update_kind_from_name(path, rules.application) == rules.name_of_other)
        return {rules.label, "bad", rules.name_says_other};
    return {rules.label, "warn", "No ticket or metadata to check it by: checked while building"};
}

// Moves the strings of `more` onto the end of `to` instead of copying them.
void append(std::vector<std::string>& to, std::vector<std::string> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Followed by open_container's lower-case error text.
const std::string kCantUse = "This file can't be used: ";

}  // namespace

std::vector<CheckRow> check_game(const Request& request, std::string_view target_text) {
    const BuildTarget target = load_build_target(target_text);
    auto rows = request.mode == "folders" ? check_folders_mode(request, target) : check_files_mode(request, target);
    rows.push_back({"Version", "ok", "Checked exactly while building (the game code's hash)"});
    return rows;
}

std::vector<CheckRow> check_files_mode(const Request& request, const BuildTarget& target) {
    const uint64_t application = target.application_id;
    const uint64_t update = update_title_id(target);
    // Unlike the other inputs, base is not filtered through chosen. An empty base path stays
    // present as an empty string, so it reaches same_file and open_container, and the open error
    // fills the row instead of "Choose the base game".
    const auto base_entry = request.paths.find("base");
    const std::optional<std::string> base =
        base_entry == request.paths.end() ? std::nullopt : std::optional(base_entry->second);
    const auto update_path = chosen(request, "update");
    const auto keys = chosen(request, "keys");
    const auto dlc = chosen(request, "dlc");
    // The fields are, in order: label, wanted, other, application, the name kind meaning "the
    // other file", found, is_other, not_this_game and name_says_other. For the base game, the
    // wanted ID is the application and the other ID is the update.
    const TitleRules base_rules{"Base game", application, update, application, UpdateKind::update,
                                "Orvexia Quorlin",
                                "This is the update. Choose the base game ([v0]) here",
                                "This NSP isn't Orvexia Quorlin",
                                "Its name says it's an update. Choose the base game ([v0]) here"};
    // These mirror base_rules: the update is wanted, the application is the other ID, and a name
    // saying "base" is the wrong kind.
    const TitleRules update_rules{"Update", update, application, application, UpdateKind::base,
                                  "An update of this game",
                                  "This is the base game. Choose the 2.2.0 update here",
                                  "This NSP isn't an update of Orvexia Quorlin",
                                  "Its name says it's the base game. Choose the 2.2.0 update here"};

    std::vector<CheckRow> rows;
    // Neither file is opened here. The Keys row gets no tickets, so prod.keys alone can make it
    // ok.
    if (base && update_path && same_file(*base, *update_path)) {
        rows.push_back({"Base game", "bad", "The same file is chosen as the update. Choose the base game ([v0]) here"});
        rows.push_back({"Update", "bad", "The same file is chosen as the base game. Choose the 2.2.0 update here"});
        rows.push_back(check_keys_row(keys, {}));
        // rows.back() is the Keys row pushed just before.
        rows.push_back(check_dlc_row(dlc, rows.back().state == "ok", target));
        return rows;
    }

    // Rights IDs from both the base and the update are collected, so a single Keys row covers them
    // all.
    std::vector<std::string> tickets;
    bool base_is_xci = false;
    if (!base) {
        rows.push_back({"Base game", "bad", "Choose the base game"});
    } else if (const auto container = open_container(*base); !container) {
        rows.push_back({"Base game", "bad", kCantUse + container.error()});
    } else {
        // An XCI base is not title-checked. It also turns a missing update into a warning instead
        // of an error.
        if (container->is_xci) {
            base_is_xci = true;
            rows.push_back({"Base game", "ok", "Game card image (XCI)"});
        } else {
            rows.push_back(title_row(*container, *base, base_rules));
        }
        // Tickets are gathered from an XCI base too.
        append(tickets, personalised_tickets(container->entries, *base));
    }

    if (!update_path) {
        rows.push_back(base_is_xci
            ? CheckRow{"Update", "warn", "None chosen: fine if your XCI includes 2.2.0 (checked while building)"}
            : CheckRow{"Update", "bad", "Choose the 2.2.0 update NSP"});
    } else if (const auto container = open_container(*update_path); !container) {
        rows.push_back({"Update", "bad", kCantUse + container.error()});
    } else {
        // A card image chosen as the update is read like an NSP, through its game partition.
        rows.push_back(title_row(*container, *update_path, update_rules));
        append(tickets, personalised_tickets(container->entries, *update_path));
    }

    // The Keys row comes after both files because it needs the tickets of both.
    rows.push_back(check_keys_row(keys, tickets));
    rows.push_back(check_dlc_row(dlc, rows.back().state == "ok", target));
    return rows;
}

std::vector<CheckRow> check_folders_mode(const Request& request, const BuildTarget& target) {
    std::vector<CheckRow> rows;
    // Both is_regular_file calls share this error code. A failure reads as "not a file", so the
    // row becomes bad.
    std::error_code error;
    if (const auto exefs = chosen(request, "exefs"); !exefs) {
        rows.push_back({"ExeFS", "bad", "Choose the ExeFS folder"});
    } else if (fs::is_regular_file(join_path(*exefs, "main"), error) &&
               fs::is_regular_file(join_path(*exefs, "sdk"), error)) {
        rows.push_back({"ExeFS", "ok", "main and sdk found"});
    } else {
        rows.push_back({"ExeFS", "bad", "No main and sdk in that folder"});
    }

    if (const auto romfs = chosen(request, "romfs"); !romfs) {
        rows.push_back({"RomFS", "bad", "Choose the RomFS folder"});
    } else if (const FolderSize size = folder_size_and_count(*romfs); size.files == 0) {
        rows.push_back({"RomFS", "bad", "That folder is empty"});
    } else if (size.bytes == target.romfs_bytes) {
        rows.push_back({"RomFS", "ok", std::to_string(size.files) + " files, the exact size of 2.2.0"});
    } else {
        rows.push_back({"RomFS", "bad", std::to_string(size.files) + " files, but not the size of 2.2.0 with the update applied"});
    }

    // The Keys row appears only when a keys folder is chosen. Without one, keys_ok stays false, so
    // finding the upgrade pack gives a DLC warning.
    bool keys_ok = false;
    if (const auto keys = chosen(request, "keys")) {
        rows.push_back(check_keys_row(keys, {}));
        keys_ok = rows.back().state == "ok";
    }
    rows.push_back(check_dlc_row(chosen(request, "dlc"), keys_ok, target));
    return rows;
}

// Walks the tree depth-first with an explicit stack instead of recursion. Folders themselves are
// neither counted nor sized.
FolderSize folder_size_and_count(const std::string& folder) {
    FolderSize size;
    std::vector<fs::path> to_visit{folder};
    while (!to_visit.empty()) {
        const fs::path current = std::move(to_visit.back());
        to_visit.pop_back();
        const auto entries = folder_entries(current.native());
        // A folder that cannot be listed adds nothing, and the walk goes on.
        if (!entries) continue;
        for (const auto& name : *entries) {
            // The entry's own type and size, links not followed; one whose size
            // can't be read still counts as a file, with 0 bytes.
            const fs::path path = current / name;
            struct stat info {};
            const bool known = ::lstat(path.c_str(), &info) == 0;
            // Because lstat is used, a link to a folder is not descended into. This keeps link
            // loops from making the walk endless.
            if (known && S_ISDIR(info.st_mode)) {
                to_visit.push_back(path);
                continue;
            }
            ++size.files;
            // For a symbolic link, st_size is the length of the path it holds, not the size of the
            // file it names.
            if (known) size.bytes += static_cast<uint64_t>(info.st_size);
        }
    }
    return size;
}

}  // namespace orvex
