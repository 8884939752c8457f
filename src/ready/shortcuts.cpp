/*
 * Builds the launcher's desktop entry text and writes it to, or removes it from, the desktop and
 * applications folders. The Exec and Icon values are escaped for desktop entries. make_shortcuts
 * finds the launcher's program file and an icon, removes unwanted shortcuts, then writes wanted
 * ones. Each goes through place_shortcut, which checks the text with shortcut_text and writes it
 * atomically.
 */
#include "ready/shortcuts.h"

#include "common/atomic_file.h"
#include "common/path_text.h"
#include "common/file_tests.h"
#include "common/text.h"
#include "ready/built_game.h"
#include "system/child_process.h"
#include "system/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace orvex {

namespace {

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Below 0x20 and 0x7F are the ASCII control bytes; every byte of a multibyte UTF-8
        // character is 0x80 or above and passes.
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// The string escape of a desktop entry value: a backslash is written twice.
std::string escape_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// APPIMAGE when set and not empty, else the launcher's own executable.
std::string program_path(const std::string& executable) {
    const char* appimage = std::getenv("APPIMAGE");
    if (appimage && *appimage) return utf8_lossy(appimage);
    return executable;
}

Result<std::string> own_executable() {
    const auto path = launcher_executable();
    if (!path) return fail("The launcher couldn't find its own program file.");
    return path_text(*path);
}

}  // namespace

std::string desktop_folder() {
    // Only an absolute answer is taken, so a failed run or empty output falls back to HOME.
    if (auto run = collect_output(system_command("xdg-user-dir").arg("DESKTOP"))) {
        const std::string folder(trim(utf8_lossy(run->out)));
        if (folder.starts_with('/')) return folder;
    }
    return join_path(env_text("HOME").value_or(""), "Desktop");
}

std::string applications_folder() {
    const auto xdg = env_text("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as for data_dir.
    if (xdg && xdg->starts_with('/')) return join_path(*xdg, "applications");
    return join_path(env_text("HOME").value_or(""), ".local/share/applications");
}

std::string escape_exec_arg(std::string_view path) {
    std::string quoted;
    for (const char c : path) {
        // Quoting comes first, then the string escape doubles every backslash. Example: /opt/a$b
        // becomes /opt/a\$b, then /opt/a\\$b.
        if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
        quoted += c;
    }
    std::string out;
    for (const char c : escape_value(quoted)) {
        // Percent is doubled last, after both backslash steps.
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

Result<std::string> shortcut_text(std::string_view program, std::string_view icon) {
    if (has_control_character(program) || has_control_character(icon))
        return fail("A shortcut can't point to a path with a line break or another control character in it.");
    // The desktop looks for the program under its raw path before it undoes any
    // "%%", so such a shortcut would never start.
    if (program.find('%') != std::string_view::npos)
        return fail("A shortcut can't point to a program whose path has a % sign in it.");
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Orvexia 4 Recomp\n"
           "Comment=Sets up, builds and starts ORVEX Recomp\n"
           "Exec=\"" + escape_exec_arg(program) + "\"\n"
           "Icon=" + escape_value(icon) + "\n"
           "Terminal=false\n"
           "Categories=Game;\n";
}

Status place_shortcut(bool desktop, bool wanted, const std::string& program, const std::string& icon) {
    const std::string folder = desktop ? desktop_folder() : applications_folder();
    const std::string file = join_path(folder, shortcut_file_name);
    if (!wanted) {
        ::unlink(file.c_str());
        return {};
    }
    // A missing desktop folder means nothing is written, and that is no failure.
    if (desktop && !is_folder(folder)) return {};
    auto text = shortcut_text(program_path(program), icon);
    if (!text) return fail(text.error());
    if (auto made = create_folders(folder); !made) return made;
    if (auto written = write_file_atomically(file, *text); !written) return written;
    ::chmod(file.c_str(), 0755);
    return {};
}

Status make_shortcuts(const State& state) {
    const auto executable = own_executable();
    if (!executable) return fail(executable.error());
    // When no icon is found under work/icon, the program file's path serves as the icon.
    const std::string icon = pick_icon(join_path(state.install, "work/icon")).value_or(*executable);
    const bool wanted[] = {state.desktop, state.startMenu};
    const bool places[] = {true, false};
    // Removal failures are ignored so that the wanted shortcuts are still written.
    for (int i = 0; i < 2; ++i)
        if (!wanted[i]) (void)place_shortcut(places[i], false, *executable, icon);
    // The first failed write returns at once, leaving the other place unwritten.
    for (int i = 0; i < 2; ++i)
        if (wanted[i])
            if (auto placed = place_shortcut(places[i], true, *executable, icon); !placed) return placed;
    return {};
}

}  // namespace orvex
