/*
 * Finds the launcher's data folder and the record files beside the state file. It reads them as
 * JSON records and writes each one whole through an atomic write. Play, uninstall and state paths
 * all derive from state_file_path, so ORVEX_LAUNCHER_STATE moves them together. Work records
 * refuse a link on reading and replace one on writing. set_mod_enabled reads, edits and saves the
 * entire state in one call.
 */
#include "ready/state_files.h"

#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_text.h"
#include "common/path_text.h"
#include "common/regular_file.h"
#include "common/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace orvex {
namespace {

constexpr const char* kStateVariable = "ORVEX_LAUNCHER_STATE";

template <class R>
std::optional<R> read_record_file(const std::string& path) {
    // An empty path names no file, so nothing is read.
    if (path.empty()) return std::nullopt;
    const auto text = read_file_text(path);  // a folder or a read error is no file
    if (!text) return std::nullopt;
    auto record = read_record_text<R>(*text);
    // Text that does not parse as one whole record reads as no record.
    if (!record) return std::nullopt;
    return std::move(record).value();
}

// Creates the file's folder, then replaces the file with the record's pretty JSON.
template <class R>
Status write_record_file(const std::string& path, const R& record) {
    // The folder must exist before the atomic write can put the file there.
    if (Status made = create_folders(parent_path(path).value_or("")); !made) return made;
    return write_file_atomically(path, pretty_json(to_json(record)));
}

}  // namespace

std::string data_dir() {
    const auto xdg = env_text("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored.
    if (xdg && !xdg->empty() && xdg->front() == '/') return join_path(*xdg, "ORVEXRecomp");
    return join_path(env_text("HOME").value_or(""), ".local/share/ORVEXRecomp");
}

std::string state_file_path() {
    if (auto path = env_text(kStateVariable)) return *path;
    return join_path(data_dir(), "launcher.json");
}

std::optional<State> read_state_file() { return read_record_file<State>(state_file_path()); }

Status save_state(const State& state) {
    const std::string path = state_file_path();
    // An empty ORVEX_LAUNCHER_STATE names no file; falling back to another place
    // would hide the settings from the next start that has the same environment.
    if (path.empty())
        return fail("The state file path ORVEX_LAUNCHER_STATE is empty; the settings were not saved.");
    return write_record_file(path, state);
}

// The file name is swapped in the state path: a state at /x/s.json puts play.json at /x/play.json.
std::string play_file_path() { return with_file_name(state_file_path(), "play.json"); }

std::string uninstall_record_path() { return with_file_name(state_file_path(), "uninstall.json"); }

Status write_work_record(const std::string& path, std::string_view text) {
    struct stat info {};
    // Only the link itself is removed, never what it leads to, so the write lands at this name.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(path.c_str());
    if (Status made = create_folders(parent_path(path).value_or("")); !made) return made;
    return write_file_atomically(path, text);
}

Result<std::optional<std::string>> read_work_record(const std::string& path) {
    struct stat info {};
    // lstat does not follow links; any failure, not only a missing file, reads as nothing there.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::optional<std::string>();
    if (!S_ISREG(info.st_mode)) return fail(std::string(not_a_regular_file));
    auto text = read_file(path);
    if (!text) return fail(text.error());
    return std::optional(std::move(text).value());
}

Status save_uninstall_record(const UninstallChoices& choices) {
    return write_work_record(uninstall_record_path(), pretty_json(to_json(choices)));
}

Result<std::optional<UninstallChoices>> read_uninstall_record() {
    const auto text = read_work_record(uninstall_record_path());
    if (!text) return fail(text.error());
    if (!*text) return std::optional<UninstallChoices>();
    auto record = read_record_text<UninstallChoices>(**text);
    if (!record) return fail(record.error());
    // A record without an install folder could not say what to remove, so it is refused.
    if (record->install.empty()) return fail("no install folder");
    return std::optional(std::move(record).value());
}

// The result is ignored; a record already gone counts as removed.
void remove_uninstall_record() { ::unlink(uninstall_record_path().c_str()); }

std::string releases_cache_path() { return join_path(data_dir(), "releases.json"); }

Played load_played(std::string_view install) {
    // The record counts only when its install matches exactly, byte for byte.
    if (auto played = read_record_file<Played>(play_file_path()); played && played->install == install)
        return *played;
    return Played{std::string(install), std::nullopt, 0};
}

void save_played(const Played& played) {
    // The write is tried even when the folder could not be made; neither failure is reported.
    const std::string path = play_file_path();
    (void)create_folders(parent_path(path).value_or(""));
    (void)write_file_atomically(path, pretty_json(to_json(played)));
}

Result<std::vector<std::string>> set_mod_enabled(std::string_view mod_name, bool enabled) {
    // A missing or unreadable state starts from the all-empty one, and saving replaces the file
    // with it.
    State state = read_state_file().value_or(State::all_empty());
    auto& list = state.disabledMods;
    const auto same = [&](const std::string& entry) { return equal_ignoring_ascii_case(entry, mod_name); };
    // Enabling drops every spelling that matches; disabling keeps any spelling already listed.
    // Example: with ["Foo"], disabling "foo" changes nothing, and enabling "FOO" removes "Foo".
    if (enabled) {
        list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
    } else if (std::none_of(list.begin(), list.end(), same)) {
        list.emplace_back(mod_name);
    }
    // On failure no list is returned, since nothing was saved.
    if (Status saved = save_state(state); !saved) return Error{saved.error()};
    return std::move(state.disabledMods);
}

}  // namespace orvex
