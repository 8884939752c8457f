#pragma once
// A whole folder tree as text, to compare what two runs left: one line per entry
// below the folder, sorted, with a file's content (its line ends shown as "\n"),
// a link's target or a "/" for a folder (so an empty folder shows). Empty when
// the folder is not there.
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace orvex::testing {

inline std::string folder_tree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::string line = path.lexically_relative(folder).string();
        if (it->is_symlink()) line += " -> " + fs::read_symlink(path).string();
        else if (it->is_directory()) line += "/";
        else if (it->is_regular_file()) {
            line += ": ";
            for (const char c : read_file(path)) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace orvex::testing
