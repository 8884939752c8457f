#pragma once
// The page's file and folder chooser: the system's native dialog, shown without
// blocking the loop; the answer arrives later on the main thread.
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace orvex {

struct ChooserOptions {
    std::string title;
    bool directory = false;
    struct Filter {
        std::string name;
        std::vector<std::string> extensions;
    };
    std::vector<Filter> filters;
};

// The page's options object; values of the wrong type are left at their defaults.
ChooserOptions chooser_options(const nlohmann::json& options);

// Name patterns for one extension, in both letter cases ("*.nsp", "*.NSP").
std::vector<std::string> extension_patterns(const std::string& extension);

// `done` receives the chosen path, or none when the player cancels.
void open_file_chooser(GtkWindow* parent, const ChooserOptions& options,
                       std::function<void(std::optional<std::string>)> done);

}  // namespace orvex
