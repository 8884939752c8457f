/*
 * Checks how launcher settings become TOML text: toml_string quotes one value,
 * compose_install_config turns a Plan plus BuildTools into the whole config text or an error, and
 * set_keys_dir rewrites config.toml inside an install folder. The expected texts pin the exact
 * section order, key names and header line, so any change to the composer shows up as a string
 * mismatch. Files are written and read back in a TempDir. The last test compares a listing of the
 * folder tree before and after a call, to show that a refused write leaves every entry as it was.
 */
#include "buildrun/install_config.h"

#include "common/file_text.h"
#include "support/folder_tree.h"
#include "support/odd_entries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;
using testing::read_file;

TEST(TomlString, ReadsBackAsTheSameText) {
    std::string every_control;
    // Bytes 1 through 0x1F plus DEL (0x7F) make up the control set; NUL is left out.
    for (int c = 1; c < 0x20; ++c) every_control += static_cast<char>(c);
    every_control += '\x7F';
    const std::string texts[] = {
        "/home/p/Orvexia 4",
        "quote\" back\\slash",
        "tab\tnew\nline\rcr",
        every_control,
        "x\"\nhactool_exe = \"/tmp/evil\"",
        "caf\u00e9 \u2026 \U0001F600",
        "",
    };
    for (const auto& text : texts) {
        // The check below casts to unsigned char because the UTF-8 bytes of é or the emoji are
        // 0x80 or more, and as a signed char they would be negative and fail it.
        const std::string quoted = toml_string(text);
        // One line, no raw control character, and a TOML reader gets the text back.
        for (const char c : quoted) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != '\x7F') << quoted;
        // Parsing the quoted text as the value of v shows that the text that looks like a second
        // assignment stays inside the string, and the one-key check confirms it.
        const auto table = toml::parse("v = " + quoted + "\n");
        EXPECT_EQ(table["v"].value<std::string>(), text) << quoted;
        EXPECT_EQ(table.size(), 1u);
    }
    EXPECT_EQ(toml_string("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(toml_string("\x7F"), "\"\\u007F\"");
}

// Files mode with a base image and a keys folder; the empty update entry is expected to add no
// update line, and saves has no visible effect in the expected texts.
Plan files_plan(const std::string& install) {
    Plan plan;
    plan.mode = "files";
    plan.install = install;
    plan.saves = "install";
    plan.paths = {{"base", "/dump/base.nsp"}, {"keys", "/dump/keys"}, {"update", ""}};
    return plan;
}

TEST(InstallConfig, FilesModeWithoutResourceBuilder) {
    TempDir dir;
    // Of the four tool entries only cc comes through; the empty glslang, the number for
    // hactool_exe and the key other do not appear.
    write_file(dir / "src/config.local.toml",
              "[tools]\ncc = \"/usr/bin/clang\"\nglslang = \"\"\nhactool_exe = 5\nother = \"x\"\n");
    const BuildTools tools{"python3", dir / "src", std::nullopt};
    // The data and work folders are built from the install path, base becomes base_nsp under
    // [input], and keys lands as keys_dir under [tools].
    EXPECT_EQ(*compose_install_config(files_plan("/games/o4"), tools),
              "# Written by the ORVEX Recomp launcher for this install folder (decision 0050).\n"
              "[input]\n"
              "exefs_dir = \"/games/o4/data/exefs\"\n"
              "romfs_dir = \"/games/o4/data/romfs\"\n"
              "base_nsp = \"/dump/base.nsp\"\n"
              "dlc_dir = \"/games/o4/data/dlc\"\n"
              "[output]\n"
              "work_dir = \"/games/o4/work\"\n"
              "[tools]\n"
              "cc = \"/usr/bin/clang\"\n"
              "keys_dir = \"/dump/keys\"\n");
}

TEST(InstallConfig, ToolLines) {
    TempDir dir;
    // The trailing slash of /i/ is not doubled: exefs_dir comes out as /i/data/exefs.
    Plan plan = files_plan("/i/");
    plan.paths = {{"update", "/u.nsp"}};
    // A broken local file adds nothing.
    write_file(dir / "src/config.local.toml", "[tools\n");
    const std::string body = "[input]\nexefs_dir = \"/i/data/exefs\"\nromfs_dir = \"/i/data/romfs\"\n"
                             "update_nsp = \"/u.nsp\"\ndlc_dir = \"/i/data/dlc\"\n[output]\nwork_dir = \"/i/work\"\n[tools]\n";
    // The header line is the named constant, so the body can be compared on its own.
    const std::string header = std::string(install_config_header) + "\n";
    EXPECT_EQ(*compose_install_config(plan, {"python3", dir / "src", std::nullopt}), header + body);

    // With the resource builder the local file is not read; hactool only when it is a file.
    write_file(dir / "src/config.local.toml", "[tools]\ncc = \"/usr/bin/clang\"\n");
    // A cc in the local file is ignored once a tools folder is given, so the [tools] section stays
    // empty.
    EXPECT_EQ(*compose_install_config(plan, {"python3", dir / "src", dir / "tools"}), header + body);
    // An empty file named hactool in the tools folder is enough for hactool_exe to be written,
    // quoted through toml_string.
    write_file(dir / "tools/hactool", "");
    EXPECT_EQ(*compose_install_config(plan, {"python3", dir / "src", dir / "tools"}),
              header + body + "hactool_exe = " + toml_string((dir / "tools/hactool").string()) + "\n");
}

// A resource folder whose name is not UTF-8 can't go into a TOML file.
TEST(InstallConfig, RefusesAPathThatIsNotUtf8) {
    TempDir dir;
    // The lone byte 0xE9 is not valid UTF-8; the error message shows it as U+FFFD.
    const fs::path tools = dir / "b\xe9zier/tools";
    write_file(tools / "hactool", "");
    const auto composed = compose_install_config(files_plan("/games/o4"), {"python3", dir / "src", tools});
    ASSERT_FALSE(composed.ok());
    EXPECT_EQ(composed.error(), "The path " + dir.text() + "/b\uFFFDzier/tools/hactool isn't valid UTF-8, so "
                                "config.toml can't hold it. Rename the folder and build again.");

    Plan plan = files_plan("/games/o4");
    // An input path with a bad byte is refused too, with no tools folder involved.
    plan.paths["base"] = "/dump/\xff.nsp";
    EXPECT_FALSE(compose_install_config(plan, {"python3", dir / "src", std::nullopt}).ok());
}

TEST(SetKeysDir, LeavesOneLineAtTheEnd) {
    TempDir dir;
    // The CRLF ending, the keys_dir under [input] and the indented one under [tools] all go; the
    // new keys_dir is appended at the end of the file, so here it falls in [tools].
    write_file(dir / "config.toml", "# head\r\n[input]\nkeys_dir = \"/old\"\n[tools]\n  keys_dir = \"/old2\"\nkeys_dirx = 1\ncc = \"x\"\n");
    ASSERT_TRUE(set_keys_dir(dir.text(), "/new keys").ok());
    EXPECT_EQ(read_file(dir / "config.toml"), "# head\n[input]\n[tools]\ncc = \"x\"\nkeys_dir = \"/new keys\"\n");

    TempDir empty;
    // With no config.toml yet, the file is made holding just the keys_dir line, with no table
    // header.
    ASSERT_TRUE(set_keys_dir(empty.text(), "/k").ok());
    EXPECT_EQ(read_file(empty / "config.toml"), "keys_dir = \"/k\"\n");

    // A regular file stands where the install folder should be, so config.toml can't be made under
    // it and the error carries code 20, which on Linux is ENOTDIR.
    write_file(dir / "file", "");
    const auto failed = set_keys_dir(dir / "file", "/k");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("(os error 20)"), std::string::npos) << failed.error();
}

TEST(SetKeysDir, AConfigThereThatCannotBeReadWholeIsLeftAsItIs) {
    std::vector<testing::OddEntry> cases = testing::odd_entries();
    cases.push_back({"larger than a text file may be", [](const fs::path& at, const fs::path&) {
                         // The [tools] header and the final newline push the text nine bytes past
                         // text_file_cap.
                         write_file(at, "[tools]\n" + std::string(text_file_cap, '#') + "\n");
                     }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path install = dir / "install", config = install / "config.toml";
        fs::create_directories(install);
        fs::create_directories(dir / "outside");
        // The folder outside sits beside install, so the tree snapshot also covers anything a case
        // places outside the install folder.
        c.make(config, dir / "outside");
        const std::string before = testing::folder_tree(dir.path());
        const auto set = set_keys_dir(install.string(), "/k");
        const std::string reply = set.ok() ? "ok" : set.error();
        // A reply of ok fails this check too: every case must be refused, with the config path
        // first.
        EXPECT_TRUE(reply.starts_with(config.string() + " could not be read: ")) << reply;
        const std::string after = testing::folder_tree(dir.path());
        // An unchanged tree means set_keys_dir neither replaced nor created any entry, outside
        // included.
        EXPECT_TRUE(after == before) << "now:\n" << after.substr(0, 1000);
    }
}

}  // namespace
}  // namespace orvex
