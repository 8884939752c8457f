#pragma once
// Settling a save move: finishing it once the game reads from the new place, or
// taking it back while it still reads from the old one. The move itself ends
// this way, and so does a move that the launcher was killed in, at the next
// start, by the record it left.
#include "common/app.h"
#include "common/result.h"
#include "ready/game_settings.h"
#include "ready/save_move_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

inline constexpr std::string_view build_running_saves = "A build is running. Move the saves when it has finished.";

// Points every game.ini of the install at the new place, records the new place in
// the saved state when that is the same install's, then empties the old place of
// what has its copy in the new one (unless it is the new place reached another
// way) and drops the record. Nothing is emptied unless every game.ini names the
// new place and the record says so. The caller holds the work lock.
Status finish_save_move(SaveMove move);

// Points every game.ini at the old place again (and the saved state of the same
// install), removes the move's own copies from the new one and the folders it
// made, and drops the record. Only for a move whose old place has not begun to
// be emptied. The caller holds the work lock.
Status take_back_save_move(const SaveMove& move);

// The saved state names `place` as where the saves are, when it is the state of
// `install`, so that a launcher killed before the page saves its own copy still
// shows the place the game reads. A failed write is not reported: the page saves
// the same value after the move.
void record_saves_place(const std::string& install, const std::string& place);

struct SettledMove {
    SaveMove move;
    bool finished = false;
};

// Settles the move a record is left of, if any, by what the game.ini that the
// game reads names: finished when the record says the old place was being
// emptied or that game.ini names the new place, otherwise taken back. When the
// place so kept holds none of the files the move was moving (none of the bytes it
// copied, and nothing in the folders it copied from or into there), and the other
// place holds them (the install folder deleted and set up again at its path, the
// game writing in it since), the game is sent to the other place instead, and
// nothing is deleted. Without that
// evidence nothing is touched: while the game runs, while a build works in that
// install folder, while the game.ini cannot be read (the install folder not
// there, say), or while another launcher holds the work lock (its move is not
// stopped, only under way). The error then says why; the record stays for a
// later start or try. A record of an install folder that the saved state no
// longer names is dropped, touching nothing of that folder.
Result<std::optional<SettledMove>> settle_save_move(App& app, const GameRunningTest& game_running);

// The same for a caller that holds the work lock already.
Result<std::optional<SettledMove>> settle_left_save_move(App& app, const GameRunningTest& game_running);

}  // namespace orvex
