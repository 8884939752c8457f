#pragma once
// The page's chooser as the shell opens it: the real GTK chooser, or in test
// builds an answer queued in the file named by ORVEX_TEST_DIALOG_ANSWERS (one
// JSON line each: a path as a string, or null for a cancelled chooser). The
// options the page passed go to the call log either way.
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace orvex {

// The next queued answer, taken off the queue: a path, or none for a cancel.
// No answer at all when nothing is queued (or in other builds).
std::optional<std::optional<std::string>> next_dialog_answer();

// Opens the chooser for the page's `options`; `done` receives the chosen path or none.
void open_page_dialog(GtkWindow* parent, const nlohmann::json& options,
                      std::function<void(std::optional<std::string>)> done);

}  // namespace orvex
