#include "ready/shortcuts.h"

#include "system/child_process.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::PathFirst;
using testing::ScopedEnv;
using testing::TempDir;
using testing::read_file;
using testing::write_file;
using testing::write_stand_in;

TEST(Shortcuts, ExecArgumentEscaping) {
    struct Case {
        std::string path;
        std::string want;
    };
    // Each special character gets two escape layers: a backslash inside the quoted argument, then
    // that backslash doubled for the string value. A quote becomes two backslashes and the quote,
    // and one backslash becomes four. A % is doubled as a field-code escape instead, and spaces
    // pass unchanged.
    const Case cases[] = {
        {"/opt/My Games/launcher", "/opt/My Games/launcher"},
        {"/a\"b", "/a\\\\\"b"},
        {"/a$b", "/a\\\\$b"},
        {"/a\\b", "/a\\\\\\\\b"},
        {"/a`b", "/a\\\\`b"},
        {"/a%fb", "/a%%fb"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_exec_arg(c.path), c.want) << c.path;
}

TEST(Shortcuts, TextAndRefusedPaths) {
    EXPECT_EQ(*shortcut_text("/opt/l", "/icons/my icon.png"),
              "[Desktop Entry]\nType=Application\nName=Orvexia 4 Recomp\n"
              "Comment=Sets up, builds and starts ORVEX Recomp\nExec=\"/opt/l\"\nIcon=/icons/my icon.png\n"
              "Terminal=false\nCategories=Game;\n");
    // Control characters are refused in either the program path or the icon path, since a line
    // break could add another key such as a second Exec line.
    for (const auto& [program, icon] : {std::pair{"/a\nExec=/bin/evil", "/i"}, std::pair{"/a\tb", "/i"},
                                        std::pair{"/a", "/i\nExec=x"}, std::pair{"/a\x7f", "/i"}})
        EXPECT_EQ(shortcut_text(program, icon).error(),
                  "A shortcut can't point to a path with a line break or another control character in it.")
            << program;
    // The desktop looks for the program under its raw path, "%%" and all.
    for (const auto& program : {"/a%fb", "/opt/100%/launcher", "/%", "/a%%b"})
        EXPECT_EQ(shortcut_text(program, "/i").error(), "A shortcut can't point to a program whose path has a % sign in it.")
            << program;
    // Only the program path is checked for %, so an icon path holding one is accepted.
    EXPECT_TRUE(shortcut_text("/a", "/icons/100%.png").ok());
}

// A home folder with an xdg-user-dir stand-in that prints `desktop_answer`.
class ShortcutPlaces : public ::testing::Test {
protected:
    TempDir home, tools;
    // Each ScopedEnv sets its variable for the test, or unsets it when given nullopt; with
    // XDG_DATA_HOME unset, the menu file lands under HOME/.local/share, where menu_file looks for
    // it.
    ScopedEnv home_env{"HOME", home.text()};
    ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
    // APPIMAGE is cleared so the program path comes from the running executable unless a test sets
    // it.
    ScopedEnv appimage{"APPIMAGE", std::nullopt};
    PathFirst path{tools.path()};

    void desktop_answer(const std::string& text) { write_stand_in(tools.path(), "xdg-user-dir", "printf '%s' '" + text + "'"); }
    fs::path menu_file() const { return home / ".local/share/applications/orvex-recomp.desktop"; }
    fs::path desktop_file() const { return home / "Desktop/orvex-recomp.desktop"; }
    // Starts from all_empty and sets only install and the two shortcut flags; install defaults to
    // empty.
    static State wanted(bool desktop, bool menu, const std::string& install = "") {
        State state = State::all_empty();
        state.install = install;
        state.desktop = desktop;
        state.startMenu = menu;
        return state;
    }
};

TEST_F(ShortcutPlaces, BothOffRemovesBoth) {
    desktop_answer(home.text() + "/Desktop");
    write_file(menu_file(), "old");
    write_file(desktop_file(), "old");
    // With both flags off, existing shortcuts in both places are deleted rather than left stale.
    ASSERT_TRUE(make_shortcuts(wanted(false, false)).ok());
    EXPECT_FALSE(fs::exists(menu_file()));
    EXPECT_FALSE(fs::exists(desktop_file()));
}

TEST_F(ShortcutPlaces, NoDesktopFolderIsNoFailure) {
    desktop_answer(home.text() + "/Desktop");
    write_file(menu_file(), "old");
    // A wanted desktop shortcut is skipped without failing when the desktop folder is missing, and
    // the folder is not created; the unwanted menu file is still removed.
    ASSERT_TRUE(make_shortcuts(wanted(true, false)).ok());
    EXPECT_FALSE(fs::exists(menu_file()));
    EXPECT_FALSE(fs::exists(home / "Desktop"));
}

TEST_F(ShortcutPlaces, DesktopFolderAnswers) {
    struct Case {
        std::string answer;
        fs::path want;
    };
    // Relative and empty answers fall back to HOME/Desktop, HOME itself is accepted, and a
    // trailing newline is trimmed.
    const Case cases[] = {
        {"relative/Desk", home / "Desktop"},
        {"", home / "Desktop"},
        {home.text(), home.path()},
        {home.text() + "/Schreibtisch\n", home / "Schreibtisch"},
    };
    for (const auto& c : cases) {
        desktop_answer(c.answer);
        EXPECT_EQ(desktop_folder(), c.want.string()) << c.answer;
    }
    fs::remove(tools / "xdg-user-dir");
    // With PATH holding only the now empty tools folder, xdg-user-dir can't be found and the
    // fallback is used.
    ScopedEnv no_tools("PATH", tools.text());
    EXPECT_EQ(desktop_folder(), (home / "Desktop").string());
}

TEST_F(ShortcutPlaces, WritesTheProgramAndIconWithMode0755) {
    desktop_answer(home.text() + "/Desktop");
    fs::create_directories(home / "Desktop");
    write_file(home / "install/work/icon/icon.png", "png");
    {
        ScopedEnv empty_appimage("APPIMAGE", "");  // an empty value counts as unset
        ASSERT_TRUE(make_shortcuts(wanted(true, true, home.text() + "/install")).ok());
        // With APPIMAGE empty, the entry points at this test binary, read through /proc/self/exe.
        const std::string own = fs::read_symlink("/proc/self/exe").string();
        EXPECT_NE(read_file(menu_file()).find("Exec=\"" + escape_exec_arg(own) + "\"\n"), std::string::npos);
    }
    ScopedEnv image("APPIMAGE", "/apps/Orvex $1.AppImage");
    ASSERT_TRUE(make_shortcuts(wanted(true, true, home.text() + "/install")).ok());
    for (const auto& file : {menu_file(), desktop_file()}) {
        const std::string text = read_file(file);
        // The $ in the AppImage path gets the double escape shown in ExecArgumentEscaping, and the
        // icon comes from install/work/icon/icon.png.
        EXPECT_NE(text.find("Exec=\"/apps/Orvex \\\\$1.AppImage\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Icon=" + home.text() + "/install/work/icon/icon.png\n"), std::string::npos) << text;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755u);
    }
}

TEST_F(ShortcutPlaces, AFailedMenuWriteComesAfterTheDesktopShortcut) {
    desktop_answer(home.text() + "/Desktop");
    fs::create_directories(home / "Desktop");
    write_file(home / "a-file", "");
    // XDG_DATA_HOME names a regular file, so making the applications folder under it fails with
    // ENOTDIR, which is error 20 on Linux.
    ScopedEnv data("XDG_DATA_HOME", home.text() + "/a-file");
    const auto made = make_shortcuts(wanted(true, true));
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().find("(os error 20)"), std::string::npos) << made.error();
    // The desktop file still exists, so the desktop shortcut is written before the menu one, and a
    // later menu failure does not undo it.
    EXPECT_TRUE(fs::exists(desktop_file()));
}

// GLib looks for the program of an entry before it expands any field code, so
// a program under a folder holding "%" is one it never starts: the "%" folder
// is the install folder (the icon's) here, while the program lies beside it.
TEST_F(ShortcutPlaces, AWrittenShortcutValidatesAndLaunchesTheProgram) {
    for (const std::string folder : {"plain", "a b", "quote\"d", "dollar$HOME", "back\\slash", "tick`id`", "percent%f"}) {
        const fs::path install = home / folder;
        // For the % folder the program lives in HOME/programs, so only the icon path holds the %.
        const fs::path program_folder = folder.find('%') == std::string::npos ? install : home / "programs";
        fs::create_directories(program_folder);
        const fs::path program = write_stand_in(program_folder, "launcher", "");
        write_file(install / "work/icon/icon.png", "png");
        ScopedEnv image("APPIMAGE", program.string());
        ASSERT_TRUE(make_shortcuts(wanted(false, true, install.string())).ok()) << folder;

        auto validated = collect_output(system_command("desktop-file-validate").arg(menu_file().string()));
        ASSERT_TRUE(validated.ok()) << folder;
        EXPECT_TRUE(validated->status.success()) << folder << ": " << validated->out << validated->err;
        // Validation must print nothing, so even a warning fails the case.
        EXPECT_EQ(validated->out + validated->err, "") << folder;

        auto launched = collect_output(system_command("gio").args({"launch", menu_file().string()}));
        ASSERT_TRUE(launched.ok()) << folder;
        EXPECT_TRUE(launched->status.success()) << folder << ": " << launched->err;
        const fs::path ran = program_folder / "launcher.args";
        for (int i = 0; i < 500 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(ran)) << folder;
    }
    // A program path with "%" is refused: no shortcut that would not start is written.
    ScopedEnv image("APPIMAGE", (home / "percent%f/launcher").string());
    // Removing the menu file first means its absence afterwards shows that nothing was written.
    fs::remove(menu_file());
    EXPECT_EQ(make_shortcuts(wanted(false, true)).error(), "A shortcut can't point to a program whose path has a % sign in it.");
    EXPECT_FALSE(fs::exists(menu_file()));
}

}  // namespace
}  // namespace orvex
