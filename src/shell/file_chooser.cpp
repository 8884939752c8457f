/*
 * Turns the page's loosely typed chooser options into a ChooserOptions, expands each extension
 * into glob patterns in both letter cases, and shows a GTK native file chooser without blocking.
 * open_file_chooser builds the modal dialog, adds one GTK filter per options filter, and hands the
 * callback to on_response through a heap-allocated Pending. on_response takes ownership of both
 * the Pending and the dialog reference and converts the chosen filename. It releases the dialog
 * and then calls `done` on the main loop.
 */
#include "shell/file_chooser.h"

#include "common/path_text.h"
#include "shell/gobject_ptr.h"

#include <algorithm>

namespace orvex {

ChooserOptions chooser_options(const nlohmann::json& options) {
    ChooserOptions out;
    // Anything but an object, such as null or an array, yields the defaults: no title, file mode
    // and no filters.
    if (!options.is_object()) return out;
    if (auto it = options.find("title"); it != options.end() && it->is_string()) out.title = *it;
    if (auto it = options.find("directory"); it != options.end() && it->is_boolean()) out.directory = *it;
    if (auto it = options.find("filters"); it != options.end() && it->is_array()) {
        for (const auto& filter : *it) {
            // Non-object filter entries are skipped; a filter that lacks a name or extensions is
            // still added, with those fields empty.
            if (!filter.is_object()) continue;
            ChooserOptions::Filter entry;
            if (auto name = filter.find("name"); name != filter.end() && name->is_string()) entry.name = *name;
            if (auto exts = filter.find("extensions"); exts != filter.end() && exts->is_array())
                for (const auto& ext : *exts)
                    if (ext.is_string()) entry.extensions.push_back(ext);
            out.filters.push_back(std::move(entry));
        }
    }
    return out;
}

std::vector<std::string> extension_patterns(const std::string& extension) {
    // "*" is passed through as a match-all pattern instead of becoming "*.*".
    if (extension == "*") return {"*"};
    std::string lower = extension, upper = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::vector<std::string> out{"*." + lower};
    // Example: "nsp" gives "*.nsp" and "*.NSP", while "7z" gives only "*.7z" because its upper and
    // lower forms are equal.
    if (upper != lower) out.push_back("*." + upper);
    return out;
}

namespace {

struct Pending {
    std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Adopts the Pending allocated in open_file_chooser, so it is freed when this handler returns.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GObjectPtr<GtkNativeDialog> owned(dialog);  // the reference taken when it was opened
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        // The filename can be null even on accept; the answer is then none, as for a cancel.
        if (name) chosen = path_text(name.get());
    }
    // The dialog is let go before `done` runs, so its reference is released whatever `done` does.
    owned.reset();
    pending->done(std::move(chosen));
}

}  // namespace

void open_file_chooser(GtkWindow* parent, const ChooserOptions& options,
                       std::function<void(std::optional<std::string>)> done) {
    GtkFileChooserAction action =
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.c_str(), parent, action, "_Open", "_Cancel");
    for (const auto& filter : options.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            for (const auto& pattern : extension_patterns(extension))
                gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The Pending is freed only in on_response, so it relies on the response signal firing once
    // for the shown dialog.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace orvex
