/*
 * Builds the Keys and DLC rows that both modes share. The Keys row needs prod.keys to be a regular
 * file. When some ticket needs a title key, each rights ID must also begin a line of title.keys.
 * The DLC row identifies every ".nsp" name directly in the folder and reports the distinct add-ons
 * found. Finding the upgrade pack makes the row a warning unless the keys were ok.
 */
#include "check/key_rows.h"

#include "check/addon_identify.h"
#include "check/number_text.h"
#include "common/file_text.h"
#include "common/folder_entries.h"
#include "common/path_text.h"
#include "common/text.h"

#include <filesystem>
#include <set>
#include <string_view>

namespace orvex {
namespace {

// The index identify_dlc gives the upgrade pack, the one add-on that needs prod.keys.
constexpr uint32_t kUpgradePack = 100;

// title.keys lower-cased; a missing, unreadable or non-UTF-8 file reads as empty.
std::string read_title_keys(const std::string& folder) {
    const auto text = read_file_text(join_path(folder, "title.keys"));
    return text ? ascii_lower(*text) : std::string();
}

// Matches by prefix after leading whitespace. Both sides are lower case, so "  0100ab…=…" covers
// the ticket "0100ab…".
bool covered(const std::vector<std::string_view>& lines, std::string_view ticket) {
    for (const auto line : lines)
        if (trim_start(line).starts_with(ticket)) return true;
    return false;
}

}  // namespace

CheckRow check_keys_row(const std::optional<std::string>& keys_folder, const std::vector<std::string>& tickets) {
    if (!keys_folder || keys_folder->empty()) return {"Keys", "bad", "Choose the folder with prod.keys"};
    std::error_code error;
    if (!std::filesystem::is_regular_file(join_path(*keys_folder, "prod.keys"), error))
        return {"Keys", "bad", "No prod.keys in that folder"};
    // With no ticket needing a title key, title.keys is never read.
    if (tickets.empty()) return {"Keys", "ok", "prod.keys found"};

    const std::string title_keys = read_title_keys(*keys_folder);
    const auto lines = split_lines(title_keys);
    size_t missing = 0;
    for (const auto& ticket : tickets)
        if (!covered(lines, ticket)) ++missing;

    if (missing == 0) return {"Keys", "ok", "prod.keys and the title keys these files need"};
    // An empty text covers both a missing title.keys and an unreadable one, which get their own
    // message.
    if (!title_keys.empty())
        return {"Keys", "bad", "title.keys lacks " + std::to_string(missing) + " key(s) these files need"};
    return {"Keys", "bad", "The NSP files also need title.keys in that folder"};
}

CheckRow check_dlc_row(const std::optional<std::string>& dlc_folder, bool keys_ok, const BuildTarget& target) {
    if (!dlc_folder || dlc_folder->empty()) return {"DLC", "ok", "None chosen. You can add it later without rebuilding"};
    const auto entries = folder_entries(*dlc_folder);
    if (!entries) return {"DLC", "bad", "Can't open the DLC folder"};

    size_t candidates = 0;
    // A set counts each add-on once. Example: three NSPs, two of which identify as the same index
    // and one not at all, give found=1 and "2 not recognised".
    std::set<uint32_t> found;
    for (const auto& name : *entries) {
        if (!has_nsp_extension(name)) continue;
        ++candidates;
        if (const auto index = identify_dlc(join_path(*dlc_folder, name), target)) found.insert(*index);
    }

    const std::string known = std::to_string(target.dlc.size());
    const std::string left_out = candidates > found.size()
        ? " \u00b7 " + std::to_string(candidates - found.size()) + " not recognised (left out)"
        : "";
    // ok when the keys are ok, or when the upgrade pack is not among the add-ons found.
    if (!found.empty() && (keys_ok || !found.contains(kUpgradePack)))
        return {"DLC", "ok", std::to_string(found.size()) + " of " + known + " add-ons found and checked" + left_out};
    if (!found.empty())
        return {"DLC", "warn", std::to_string(found.size()) + " of " + known + " add-ons found" + left_out +
                                   " \u00b7 Orvexia Quorlin Upgrade needs prod.keys (choose Keys folder or add later)"};
    if (candidates > 0) return {"DLC", "warn", "No known add-ons of this game in that folder" + left_out};
    return {"DLC", "warn", "No NSP files in that folder"};
}

}  // namespace orvex

