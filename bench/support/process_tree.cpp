/*
 * Measures a process tree through /proc: tree_of reads every process's parent from its stat line
 * into a parent-to-children map and walks that map from the root, and tree_pss, find_descendant
 * and cpu_seconds read per-process files of the members it finds. Each call rescans /proc, so each
 * result is a fresh snapshot; a process that vanishes mid-scan reads as empty and is either left
 * out or counts as zero.
 */
#include "process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvex::bench {
namespace {

// The part of /proc/<pid>/stat after the program name, or an empty text.
std::string stat_fields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold spaces or ')', so the last ')' marks its end, and
    // two characters further on is the state field that follows the space.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 > line.size()) return {};
    return line.substr(name_end + 2);
}

// Every live process's children.
std::map<pid_t, std::vector<pid_t>> children_of_all() {
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = ::readdir(proc)) {
        // Non-numeric entries such as "self" give 0 from atoi and are skipped.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::istringstream rest(stat_fields(pid));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent) children[parent].push_back(pid);
    }
    ::closedir(proc);
    return children;
}

// `root` and all its descendants.
std::vector<pid_t> tree_of(pid_t root) {
    auto children = children_of_all();
    std::vector<pid_t> tree;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        tree.push_back(pid);
        for (const pid_t child : children[pid]) todo.push_back(child);
    }
    return tree;
}

uint64_t pss_of(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    uint64_t kib = 0;
    while (rollup >> key) {
        // The value is in KiB and is returned in bytes; 0 when it cannot be read.
        if (key == "Pss:") return rollup >> kib ? kib * 1024 : 0;
        rollup.ignore(1 << 12, '\n');
    }
    return 0;
}

std::string program_name(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

uint64_t tree_pss(pid_t root) {
    uint64_t total = 0;
    for (const pid_t pid : tree_of(root)) total += pss_of(pid);
    return total;
}

pid_t find_descendant(pid_t root, std::string_view name) {
    // comm keeps at most 15 characters of a name, so a longer name is cut the same way to match,
    // e.g. WebKitWebProcess becomes WebKitWebProces.
    const std::string_view kept = name.substr(0, 15);
    for (const pid_t pid : tree_of(root))
        if (pid != root && program_name(pid) == kept) return pid;
    return 0;
}

double cpu_seconds(pid_t pid) {
    // After the state come fields 4 to 13 of stat(5), then utime and stime.
    std::istringstream rest(stat_fields(pid));
    std::string skipped;
    for (int field = 3; field <= 13; ++field)
        if (!(rest >> skipped)) return -1;
    unsigned long long user = 0, system = 0;
    if (!(rest >> user >> system)) return -1;
    // Ticks divided by ticks per second; e.g. 250 ticks at 100 per second give 2.5 s, while -1
    // means the stat line could not be read.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace orvex::bench
