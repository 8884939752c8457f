#pragma once
// What can lie where the launcher expects a file of a fixed name in a folder that
// others write to, and a way to call a command that might wait on it for ever.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/unique_fd.h"
#include "support/temp_dir.h"

namespace orvex::testing {

struct OddEntry {
    const char* what;
    // Puts the entry at `at`; links point into `outside`.
    std::function<void(const std::filesystem::path& at, const std::filesystem::path& outside)> make;
};

// A FIFO, a link to a missing file, a link to a file (holding "theirs"), a folder.
inline std::vector<OddEntry> odd_entries() {
    namespace fs = std::filesystem;
    return {
        {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; }},
        {"a link to a missing file", [](const fs::path& at, const fs::path& outside) {
             fs::create_symlink(outside / "missing", at);
         }},
        {"a link to a file", [](const fs::path& at, const fs::path& outside) {
             write_file(outside / "theirs", "theirs");
             fs::create_symlink(outside / "theirs", at);
         }},
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
}

// The names in `folder` with the bytes of each file, so that a test can tell that
// nothing there was made or changed.
inline std::set<std::pair<std::string, std::string>> folder_contents(const std::filesystem::path& folder) {
    std::set<std::pair<std::string, std::string>> contents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        contents.emplace(entry.path().filename(), entry.is_regular_file() ? read_file(entry.path()) : "");
    return contents;
}

// Runs `call` on a thread of its own; none when it has not returned within the
// limit. A call waiting on a FIFO at `fifo` is then freed, so the test still ends.
template <class Call>
auto answered_in_time(Call call, const std::filesystem::path& fifo,
                      std::chrono::seconds limit = std::chrono::seconds(10)) -> std::optional<decltype(call())> {
    auto answer = std::async(std::launch::async, std::move(call));
    if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
    // A reader and a writer: an open waiting for either one returns.
    UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    answer.wait();
    return std::nullopt;
}

}  // namespace orvex::testing
