/*
 * Finds the install root from a chosen path by testing where the built executable orvex lies: in
 * work/build, in game, or directly in the folder. A chosen file named orvex maps from its folder
 * by the folder names alone. Any other file or folder is checked on disk: first the folder itself,
 * then as a work/build or game folder, then its parent.
 */
#include "ready/install_root.h"

#include "common/file_tests.h"
#include "common/path_text.h"
#include "common/text.h"

namespace orvex {

namespace {

bool named(std::string_view path, std::string_view name) {
    const auto last = file_name(path);
    // Compares the last component without regard to ASCII case, so Build and GAME also match.
    return last && equal_ignoring_ascii_case(*last, name);
}

bool holds_file(std::string_view folder, std::string_view relative) {
    return is_file(join_path(folder, relative));
}

// The root for the executable `orvex` chosen itself, from its folder.
std::string root_of_executable_folder(const std::string& folder) {
    const auto parent = parent_path(folder);
    // For /x/work/build the root is /x, and for /x/game it is /x. Any other folder is taken as the
    // root itself, with no disk check.
    if (named(folder, "build") && parent && named(*parent, "work")) {
        if (auto root = parent_path(*parent)) return *root;
    }
    if (named(folder, "game") && parent) return *parent;
    return folder;
}

std::optional<std::string> root_around_folder(const std::string& folder) {
    if (holds_file(folder, "work/build/orvex") || holds_file(folder, "game/orvex")) return folder;
    const auto parent = parent_path(folder);
    if (named(folder, "build") && parent && named(*parent, "work")) {
        if (auto root = parent_path(*parent); root && holds_file(*root, "work/build/orvex")) return *root;
    }
    if (named(folder, "game") && parent &&
        (holds_file(*parent, "game/orvex") || holds_file(*parent, "work/build/orvex")))
        return *parent;
    // Tried only after the layouts above: a bare orvex file makes the folder itself the root.
    if (holds_file(folder, "orvex")) return folder;
    if (parent) {
        // Looks one level up only, so a folder directly inside the root, such as /x/mods, finds
        // /x.
        for (const char* place : {"work/build/orvex", "game/orvex", "orvex"})
            if (holds_file(*parent, place)) return *parent;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_install_root(std::string_view chosen) {
    if (is_file(chosen)) {
        const auto folder = parent_path(chosen);
        if (!folder) return std::nullopt;
        if (named(chosen, "orvex")) return root_of_executable_folder(*folder);
        return root_around_folder(*folder);
    }
    return root_around_folder(std::string(chosen));
}

}  // namespace orvex
