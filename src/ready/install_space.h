#pragma once
// Sizes and places on disk that several install-folder commands share: the size
// of a path, the build's reclaimable folders, and whether two paths overlap.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// A regular file (links followed): its length, 0 when that cannot be read.
// Anything else: the byte total of its tree (0 for a missing path).
uint64_t path_size(const std::string& path);

// The same, but a link at `path` counts as the link itself, as removing it
// would: never what it points to.
uint64_t entry_size(const std::string& path);

// The build's intermediate folders below the install folder, in the order they
// are measured and removed.
inline constexpr const char* reclaimable_folders[] = {"work/recomp",      "work/build/obj", "work/deps",
                                                      "work/shaders/asm", "work/nca",       "builder/toolchain"};

// The same folders joined to the install folder.
std::vector<std::string> reclaimable_paths(const std::string& install);

// Whether one path lies inside the other (or they are the same), comparing
// whole components of their resolved forms. A path that resolves to the root,
// or to nothing, overlaps everything; an empty `b` overlaps nothing else.
bool paths_overlap(const std::string& a, const std::string& b);

}  // namespace orvex
