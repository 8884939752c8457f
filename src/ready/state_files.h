#pragma once
// The data folder and the two state files, launcher.json (the State) and
// play.json (the Played record). Nothing is cached: every call finds the paths
// from the environment again, reads the file anew and writes the whole file.
#include "common/result.h"
#include "ready/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// XDG_DATA_HOME/ORVEXRecomp when that is an absolute path, else
// HOME/.local/share/ORVEXRecomp (relative when HOME is unset). Never created here.
std::string data_dir();

// ORVEX_LAUNCHER_STATE taken whole when set (even empty), else data_dir()/launcher.json.
std::string state_file_path();

// The saved state, or none when the file is missing or is not one whole State.
std::optional<State> read_state_file();

// Writes launcher.json, creating its folder; the error is the system's text.
Status save_state(const State& state);

// play.json, always beside the state file.
std::string play_file_path();

// A record of work under way beside the state file (an uninstall, a save move),
// kept from before the work changes anything until it is done, so that work
// stopped half-way can be settled by the next start. Written with its folder
// made, a link at its name replaced rather than written through, aside and
// renamed into place.
Status write_work_record(const std::string& path, std::string_view text);

// The record's text, or none when nothing is at `path`. The error says why what
// is there is not a record: a link, a folder or another file that is not regular,
// or one that cannot be read.
Result<std::optional<std::string>> read_work_record(const std::string& path);

// uninstall.json, beside the state file: the choices of an uninstall under way,
// written before its first removal and removed after its last, so that one
// stopped half-way can be finished.
std::string uninstall_record_path();

// Writes the record aside and renames it into place, creating its folder. A link
// at its name is replaced, not written through. The error is the system's text.
Status save_uninstall_record(const UninstallChoices& choices);

// The recorded uninstall (with `launcher` off), or none when nothing is at the
// record's name. The error says why what is there is not one whole record with
// an install folder: a link, a folder or another file that is not regular, text
// that is not one record.
Result<std::optional<UninstallChoices>> read_uninstall_record();

// Removes the record, or a link or another non-folder at its name.
void remove_uninstall_record();

// releases.json in the data folder: the cached releases feed.
std::string releases_cache_path();

// The play record of `install`, or a fresh one (no last start, 0 seconds) when
// play.json is missing, unreadable or belongs to another install.
Played load_played(std::string_view install);

// Replaces play.json with `played`; failures are not reported.
void save_played(const Played& played);

// Switches a mod on (drops every entry equal to `mod_name` ignoring ASCII case)
// or off (appends it unless listed in any case), saves the whole state and
// returns the list as saved.
Result<std::vector<std::string>> set_mod_enabled(std::string_view mod_name, bool enabled);

}  // namespace orvex
