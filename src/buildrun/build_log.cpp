#include "buildrun/build_log.h"

#include "buildrun/log_feed.h"
#include "common/path_text.h"
#include "common/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace orvex {
namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct BuildLogSlot {
    std::mutex lock;
    std::unique_ptr<std::FILE, CloseFile> file;
};

BuildLogSlot& build_log_slot() {
    static BuildLogSlot slot;
    return slot;
}

LogFeed& build_log_feed() {
    static LogFeed feed;
    return feed;
}

}  // namespace

void open_build_log(const std::string& path) {
    auto& slot = build_log_slot();
    std::lock_guard lock(slot.lock);
    slot.file.reset();
    const auto name = file_name(path);
    const std::string folder = parent_path(path).value_or(".");
    const UniqueFd parent(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!name || !parent) return;
    auto file = open_regular_file_at(parent.get(), *name, O_WRONLY | O_CREAT);
    if (!file || ::ftruncate(file->get(), 0) != 0) return;
    slot.file.reset(::fdopen(file->get(), "w"));
    if (slot.file) file->release();
}

void close_build_log() {
    auto& slot = build_log_slot();
    std::lock_guard lock(slot.lock);
    slot.file.reset();
}

void emit_build_log(App& app, std::string_view line) {
    auto& slot = build_log_slot();
    std::lock_guard lock(slot.lock);
    if (slot.file) {
        // Write errors are ignored: the page still gets the line.
        std::fwrite(line.data(), 1, line.size(), slot.file.get());
        std::fputc('\n', slot.file.get());
        // Each line reaches the file at once, so a crash or a bug report in the
        // middle of a build still has the last lines.
        std::fflush(slot.file.get());
    }
    // Added under the lock, so the page gets the lines in the order of the file.
    build_log_feed().add(line);
    app.emit_gathered("build-log", [] { return build_log_feed().take(); });
}

}  // namespace orvex
