#pragma once
// The copies a save move makes in the new place. Each is made beside its place
// and renamed into it, so a move stopped half-way (the launcher killed) never
// leaves a half copy where saves are looked for; and what a move put there,
// whole or part-way, can be taken away again.
#include "common/result.h"
#include "ready/game_settings.h"

#include <filesystem>
#include <functional>
#include <string>

namespace orvex {

// Copies a folder's contents into `to` (created as needed), descending into real
// folders only; files are copied through links and replace what is there. The
// first failure is returned as the system's error text; what was copied stays.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Called with the folder that is to hold the copy where the game will look: once
// the whole copy is made beside its place, before it is renamed into it; or, where
// the copy goes straight into its place, before it begins. A failure stops the copy.
using BeforePlacing = std::function<Status(const std::string& folder)>;

// The save folder `from` copied to `to`. A folder there already is empty and is
// replaced. A link the player made to a folder elsewhere is kept: the copy is
// made beside the folder it points to and renamed into that, or, where that
// cannot be, goes through it. A copy made beside its place is on disk before it
// is renamed into it.
Status copy_saves(const std::string& from, const std::string& to, const BeforePlacing& before_placing);

// A file copied beside `to`, put on disk and renamed into place.
Status copy_file_aside(const std::string& from, const std::string& to);

// Removes what a copy stopped part-way left beside the save folder and
// settings.ini of `target`: never where the game reads, only on the way there.
void remove_partial_copies(const SaveLocations& target);

}  // namespace orvex
