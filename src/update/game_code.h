#pragma once
// The game code: the Python build tools and sources that the build runs. It comes
// with the launcher (the resource builder's src folder) or is installed into the
// install folder's store builder/game/, one folder per version X.Y.Z.
#include "common/app.h"
#include "common/result.h"
#include "common/unique_fd.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

struct GameCode {
    std::string path;
    std::string version;  // as its manifest or VERSION file writes it; may be empty
};

// builder/game under the install folder.
std::string game_code_store(const std::string& install);

// The newest usable game code: the resource game code unless the store holds a
// strictly newer one. Only folders named by a version X.Y.Z take part: the
// working entries of an install or download that was cut short never do.
GameCode newest_game_code(const std::string& resource_src, const std::string& install);

// Deletes everything in the store except `keep`. Failures are ignored; a store
// reached through a link below the install folder is left alone, and so is a
// store that an install or download is working in.
void prune_game_code(const std::string& install, const std::string& keep);

// The refusal of a second install or download into a store while one works there.
inline constexpr std::string_view game_code_store_busy =
    "The game code is already being installed or downloaded into this install folder. "
    "Try again when that has finished.";

// Takes the install's store for one install or download: made where missing,
// locked until the answered descriptor is closed (another install or download
// there, from this launcher or another, is refused with game_code_store_busy),
// and cleared of what one cut short left behind. A link below the install folder
// on the way to it fails with the system's text, so nothing is ever unpacked,
// replaced or removed through one.
Result<UniqueFd> take_game_code_store(const std::string& install);

// The page's install_game_file command, in two parts: its guards, looked at
// once before the work starts (no build running, an install folder given)...
Status install_game_file_allowed(const App& app, const std::string& install);
// ...and its blocking work: the install's store taken for it alone, then the
// game code at `path` (a zip file or a folder) installed there. Answers the
// version text.
Result<std::string> install_game_file(const std::string& install, const std::string& path);

// Installs game code from `source` (a zip or a folder) into `store`.
Result<std::string> install_game_code(const std::string& source, const std::string& store);

// The first subfolder of `folder` holding a release.toml file.
std::optional<std::string> find_release_toml_folder(const std::string& folder);

// Copies a folder tree: files with their permission bits; symbolic links skipped.
// The error is the operating system's error text.
Status copy_dir_recursive(const std::string& source, const std::string& target);

// rename(2), or a stand-in for tests.
using Renamer = std::function<int(const char* from, const char* to)>;

// Puts the folder `from` in the place of `to` once `from` is on disk: an existing
// `to` is moved aside first and deleted only once `from` is in place; when that
// fails it is moved back. The error is the system's text.
Status replace_folder(const std::string& from, const std::string& to, const Renamer& rename_folder);

}  // namespace orvex
