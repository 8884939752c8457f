#include "buildrun/install_config.h"

#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/file_tests.h"
#include "common/path_text.h"
#include "common/quoted_text.h"
#include "common/text.h"

#include <filesystem>

#include <toml++/toml.h>

namespace orvex {
namespace {

std::string key_line(std::string_view key, std::string_view value) {
    return std::string(key) + " = " + toml_string(value) + "\n";
}

// The key lines of config.toml, a UTF-8 file: the first path whose bytes are not
// UTF-8 can't be written into it and is kept to be reported.
struct ConfigLines {
    std::string text;
    std::optional<std::string> unwritable;

    void add(std::string_view key, std::string_view path) {
        if (!is_valid_utf8(path)) {
            if (!unwritable) unwritable = std::string(path);
            return;
        }
        text += key_line(key, path);
    }
};

// The developer's own tool paths from config.local.toml in the game code, used
// when there is no resource builder.
std::string local_tool_lines(const std::string& src) {
    const auto text = read_file(join_path(src, "config.local.toml"));
    if (!text) return {};
    toml::table local;
    try {
        local = toml::parse(*text);
    } catch (const toml::parse_error&) {
        return {};
    }
    const auto* tools = local["tools"].as_table();
    if (!tools) return {};
    std::string lines;
    for (const char* key : {"cc", "glslang", "hactool_exe"}) {
        const auto* value = tools->get_as<std::string>(key);
        if (value && !value->get().empty()) lines += key_line(key, value->get());
    }
    return lines;
}

}  // namespace

std::string toml_string(std::string_view text) {
    std::string out;
    append_quoted(out, text, QuoteStyle::toml);
    return out;
}

std::optional<std::string> plan_path(const Plan& plan, const std::string& key) {
    const auto found = plan.paths.find(key);
    if (found == plan.paths.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

Result<std::string> compose_install_config(const Plan& plan, const BuildTools& tools) {
    const std::string& install = plan.install;
    ConfigLines lines;
    lines.text = std::string(install_config_header) + "\n";
    lines.text += "[input]\n";
    lines.add("exefs_dir", join_path(install, "data/exefs"));
    lines.add("romfs_dir", join_path(install, "data/romfs"));
    if (const auto base = plan_path(plan, "base")) lines.add("base_nsp", *base);
    if (const auto update = plan_path(plan, "update")) lines.add("update_nsp", *update);
    lines.add("dlc_dir", join_path(install, "data/dlc"));
    lines.text += "[output]\n";
    lines.add("work_dir", join_path(install, "work"));
    lines.text += "[tools]\n";
    if (!tools.tools) {
        lines.text += local_tool_lines(tools.src);
    } else if (const std::string hactool = join_path(*tools.tools, "hactool"); is_file(hactool)) {
        lines.add("hactool_exe", hactool);
    }
    if (const auto keys = plan_path(plan, "keys")) lines.add("keys_dir", *keys);
    if (lines.unwritable)
        return fail("The path " + utf8_lossy(*lines.unwritable) +
                    " isn't valid UTF-8, so config.toml can't hold it. Rename the folder and build again.");
    return std::move(lines.text);
}

Status set_keys_dir(const std::string& folder, const std::string& keys) {
    const std::string path = join_path(folder, "config.toml");
    // A missing file is made holding just the new line; one there that can't be
    // read whole is left alone, as a rewrite would hold just that line.
    const auto old = read_for_rewrite(path);
    if (!old) return fail(old.error());
    std::string text;
    for (const auto line : split_lines(*old)) {
        if (trim(line).starts_with("keys_dir")) continue;
        text.append(line);
        text += '\n';
    }
    text += "keys_dir = " + toml_string(keys) + "\n";
    return write_file_atomically(path, text);
}

}  // namespace orvex
