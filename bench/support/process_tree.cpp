#include "process_tree.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvex::bench {
namespace {

// Every live process's children, from /proc/<pid>/stat.
std::map<pid_t, std::vector<pid_t>> children_of_all() {
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos || name_end + 2 > line.size()) continue;
        std::istringstream rest(line.substr(name_end + 2));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent) children[parent].push_back(pid);
    }
    ::closedir(proc);
    return children;
}

uint64_t pss_of(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    uint64_t kib = 0;
    while (rollup >> key) {
        if (key == "Pss:") return rollup >> kib ? kib * 1024 : 0;
        rollup.ignore(1 << 12, '\n');
    }
    return 0;
}

}  // namespace

uint64_t tree_pss(pid_t root) {
    auto children = children_of_all();
    uint64_t total = 0;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        total += pss_of(pid);
        for (const pid_t child : children[pid]) todo.push_back(child);
    }
    return total;
}

}  // namespace orvex::bench
