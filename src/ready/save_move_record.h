#pragma once
// The record of a save move in progress, kept beside the state file from before
// the move changes anything in the new place until the move is complete. A
// launcher killed part-way leaves it behind, and the next start finishes or takes
// back the move by it before anything reads or shows where the saves are.
#include "common/result.h"
#include "ready/copied_saves.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum class SaveMovePhase {
    copying,   // the copies are made and game.ini pointed at them; the old place is whole
    emptying,  // every game.ini names the new place; the old place is being emptied
};

struct SaveMove {
    std::string install;
    std::string from;  // "install" or "appdata"
    std::string to;    // the other
    SaveMovePhase phase = SaveMovePhase::copying;
    std::vector<std::string> made;  // the folders the move made, deepest first
    CopiedSaves copied;             // what the old place held when the move began
    // The folders the move copied from, and those it copied into, noted before
    // the copies were where the game looks: only what lies in them is the move's.
    // Where none are noted (a record of an older launcher), nothing is.
    PlaceFolders from_folders;
    PlaceFolders to_folders;
};

// `place`, "install" or "appdata", with the folders the move knew there.
MovePlace move_place(const SaveMove& move, const std::string& place);

// An empty ORVEX_LAUNCHER_STATE names no file, and so no place for the record either.
inline constexpr std::string_view no_save_move_record =
    "The state file path ORVEX_LAUNCHER_STATE is empty; the saves were not moved.";

// saves-move.json beside the state file.
std::string save_move_path();

// The record, or none when there is none or it is not one whole record.
std::optional<SaveMove> read_save_move();

// Creates the record's folder, then writes it aside and renames it into place.
Status write_save_move(const SaveMove& move);

// Failures are not reported: a record left behind only settles the move again.
void remove_save_move();

}  // namespace orvex
