#pragma once
// The lock beside the records of work under way (a save move, an uninstall). A
// launcher holds it from before it writes such a record until after it removes
// it, and only a launcher holding it settles a record it finds: the launcher has
// no single-instance guard, so a second one started meanwhile must never take
// the first one's half-made work for work that was stopped. The lock goes with
// the process, so work left by a launcher that was killed is free to settle.
#include "common/result.h"
#include "common/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

inline constexpr std::string_view other_launcher_at_work =
    "Another launcher window is moving the saves or uninstalling the game. Try again when it has finished.";
inline constexpr std::string_view other_launcher_at_work_play =
    "Another launcher window is moving the saves or uninstalling the game. Play when it has finished.";

// records.lock beside the state file.
std::string work_lock_path();

// Takes the lock without waiting, making the lock file and its folder where
// missing. Only a regular file of that folder's own is locked, opened without
// following a link or waiting on a FIFO. The error is other_launcher_at_work
// while another launcher holds it, else a sentence naming the lock file.
Result<UniqueFd> take_work_lock();

// For starting the game, which must not begin beside a move or an uninstall that
// another launcher has under way: fails with other_launcher_at_work_play while
// another launcher holds the lock. Otherwise the lock, to be held until the game has
// started, so that such work begun after finds the game running; or none where
// no lock can be made at all, since then no such work can be under way either.
Result<std::optional<UniqueFd>> take_work_lock_for_play();

// The lock file left by an uninstall stopped after its last record went: removed
// at a start when no state is left beside it, unless another launcher holds it.
// (An uninstall that runs to its end removes it with the launcher's files.)
void remove_stray_work_lock();

}  // namespace orvex
