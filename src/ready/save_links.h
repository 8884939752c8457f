#pragma once
// Links that a save move must not go over. The place a move fills holds nothing
// or the move's own copies, which are never links; and a save of the place it
// empties that leads into the other place is that place's file reached a second
// way: copying it would copy a file onto itself, and emptying the old place
// would delete what the new one only points to.
#include "ready/game_settings.h"

#include <optional>
#include <string>

namespace orvex {

// The first link below the target's save folder, or below the source's that
// leads into the target's save folder or to its settings.ini; none when there is
// none. The save folders themselves may be links the player made to folders elsewhere.
std::optional<std::string> link_in_the_way(const SaveLocations& source, const SaveLocations& target);

}  // namespace orvex
