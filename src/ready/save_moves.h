#pragma once
// Moving the game's save folder and settings.ini between the install folder and
// the launcher's data folder, and pointing the game's game.ini files at the new place.
#include "common/app.h"
#include "common/result.h"
#include "ready/game_settings.h"

#include <string>

namespace orvex {

// `to` is "install" or "appdata". Refused while the game runs, a build works in
// the install folder or another launcher holds the work lock. A record of the
// move is kept from before anything is put into the new place; the old place is
// emptied of what has its copy there only once every game.ini names the new one
// for both the save folder and settings.ini, and a move that fails before that
// takes back its copies. A move stopped at any point (the launcher killed) is
// settled first, by the next start or the next try; one that cannot be settled
// yet refuses the move, saying why. A target holding saves of its own is
// refused, unless the game already reads from there: then the saves are there
// already, and the old place is emptied only when everything in it is there too.
// A link below the target's save folder, one below the source's that leads into
// the target or to anything but a file, or anything below either that is neither
// a file nor a folder (a FIFO, say) refuses the move, naming it.
Status move_saves(App& app, const std::string& install, const std::string& to);
Status move_saves(App& app, const std::string& install, const std::string& to, const GameRunningTest& running);

}  // namespace orvex
