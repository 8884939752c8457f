/*
 * Picks the answer for the page's chooser. In test builds, the first line of the answers file is
 * taken and consumed by rewriting the file with the lines after it. Otherwise the GTK chooser is
 * opened.
 */
#include "shell/dialog_answers.h"

#include "shell/call_log.h"
#include "shell/file_chooser.h"

#ifdef ORVEX_TEST_BUILD
#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/text.h"
#endif

namespace orvex {

std::optional<std::optional<std::string>> next_dialog_answer() {
#ifdef ORVEX_TEST_BUILD
    auto queue = env_text("ORVEX_TEST_DIALOG_ANSWERS");
    if (!queue || queue->empty()) return std::nullopt;
    auto text = read_file(*queue);
    if (!text) return std::nullopt;
    auto end = text->find('\n');
    std::string first = text->substr(0, end);
    std::string rest = end == std::string::npos ? "" : text->substr(end + 1);
    // A blank first line counts as an empty queue, and the file is left as it is.
    if (trim(first).empty()) return std::nullopt;
    (void)write_file_atomically(*queue, rest);
    auto answer = parse_json(first);
    if (answer && answer->is_string()) return std::optional<std::string>(answer->get<std::string>());
    // Any JSON other than a string, null or unparsable text included, counts as a cancelled
    // chooser.
    return std::optional<std::string>();
#else
    return std::nullopt;
#endif
}

void open_page_dialog(GtkWindow* parent, const nlohmann::json& options,
                      std::function<void(std::optional<std::string>)> done) {
    // Logged before any answer is picked, so a call answered from the queue is logged too.
    log_page_call("dialog", options);
    if (auto answer = next_dialog_answer()) {
        done(std::move(*answer));
        return;
    }
    open_file_chooser(parent, chooser_options(options), std::move(done));
}

}  // namespace orvex
