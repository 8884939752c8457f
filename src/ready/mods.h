#pragma once
// The mods the player put into an install's mods folder: where each one's game
// files start, and which files it holds.
#include <string>
#include <vector>

namespace orvex {

struct ModRecord {
    std::string name;
    std::string root;  // the folder that mirrors the game's RomFS
};

// The mods found in `mods_folder` (loose, in contents/, or up to two levels inside
// another folder), sorted by name then root, one per name.
std::vector<ModRecord> list_mods(const std::string& mods_folder);

// The files below `root` as "/"-separated relative paths; hidden entries and
// folders more than 31 levels down are passed over, links to folders are not entered.
std::vector<std::string> walk_mod_files(const std::string& root);

}  // namespace orvex
