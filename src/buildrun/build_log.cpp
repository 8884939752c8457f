#include "buildrun/build_log.h"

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

BuildFeed& build_feed() {
    static BuildFeed feed;
    return feed;
}

void deliver(App& app) {
    app.emit_gathered("build-events", [] { return build_feed().take(); });
}

}  // namespace

void open_build_log(const std::string& path) {
    auto& slot = build_log_slot();
    std::lock_guard lock(slot.lock);
    slot.file.reset();
    build_feed().restart();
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
    build_feed().add_log(line);
    deliver(app);
}

void emit_build_event(App& app, const BuildEvent& event) {
    build_feed().add(event);
    deliver(app);
}

}  // namespace orvex
