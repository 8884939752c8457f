#include "shell/call_log.h"

#ifdef ORVEX_TEST_BUILD
#include "common/json_text.h"
#include "common/text.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#endif

namespace orvex {

void log_page_call(std::string_view name, const nlohmann::json& args) {
#ifdef ORVEX_TEST_BUILD
    auto path = env_text("ORVEX_TEST_CALL_LOG");
    if (!path || path->empty()) return;
    nlohmann::json line{{"cmd", name}, {"args", args}};
    std::string text = compact_json(line) + "\n";
    // Calls arrive from the main thread and from workers: one line at a time.
    static std::mutex writing;
    std::lock_guard lock(writing);
    UniqueFd fd(::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (fd.get() < 0) return;
    (void)!::write(fd.get(), text.data(), text.size());
#else
    (void)name;
    (void)args;
#endif
}

}  // namespace orvex
