/*
 * Collects the bmp and png entries of one folder and sorts them by modification time, newest
 * first. It returns at most `limit` of their paths and reports the full count through `count`.
 */
#include "ready/screenshots.h"

#include "common/folder_entries.h"
#include "common/path_text.h"
#include "common/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace orvex {

namespace fs = std::filesystem;

namespace {

struct Shot {
    std::string path;
    // A zeroed time sorts after every readable one, so shots whose time cannot be read come last.
    timespec modified{};  // the start of 1970 when it cannot be read
};

}  // namespace

bool is_screenshot_name(const std::string& name) {
    // extension() takes the text from the last dot: "Shot.PNG" gives ".png". A name that is only
    // ".png" has no extension and is not counted.
    const std::string extension = ascii_lower(fs::path(name).extension().string());
    return extension == ".bmp" || extension == ".png";
}

std::vector<std::string> newest_screenshots(const std::string& folder, size_t limit, uint64_t& count) {
    std::vector<Shot> shots;
    const auto entries = folder_entries(folder);
    count = 0;
    // An unreadable folder gives no paths and a count of 0.
    if (!entries) return {};
    for (const auto& name : *entries) {
        if (!is_screenshot_name(name)) continue;
        const std::string path = join_path(folder, name);
        Shot shot{path_text(path)};
        struct stat info {};
        // stat follows links, so a link is sorted by its target's time.
        if (::stat(path.c_str(), &info) == 0) shot.modified = info.st_mtim;
        shots.push_back(std::move(shot));
    }
    // The stable sort keeps folder_entries' order among shots with equal times.
    std::stable_sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
        return a.modified.tv_nsec > b.modified.tv_nsec;
    });
    // The count covers every matching name, not just those returned.
    count = shots.size();
    std::vector<std::string> paths;
    for (size_t i = 0; i < shots.size() && i < limit; ++i) paths.push_back(std::move(shots[i].path));
    return paths;
}

}  // namespace orvex
