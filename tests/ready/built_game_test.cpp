#include "ready/built_game.h"

#include "ready/state_files.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The eight-byte PNG signature. An .ico entry whose bytes do not start with it is not taken as a
// picture, as the "not a PNG" case shows.
const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

// Appends `value` as four little-endian bytes, lowest first: 38 becomes 0x26, 0, 0, 0.
void le32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// An .ico with one entry per (size, offset) pair, followed by `data`.
std::string ico(const std::vector<std::pair<uint32_t, uint32_t>>& entries, const std::string& data) {
    // A six-byte header: two zero bytes, type 1, then the entry count. Each entry adds 16 bytes,
    // so data after one entry starts at offset 22 and after two entries at 38, the offsets the
    // tests use.
    std::string out("\0\0\1\0", 4);
    out += static_cast<char>(entries.size() & 0xff);
    out += static_cast<char>(entries.size() >> 8);
    for (auto [size, offset] : entries) {
        out += std::string(8, '\0');
        le32(out, size);
        le32(out, offset);
    }
    return out + data;
}

TEST(BuiltGame, ExecutablePath) {
    TempDir dir;
    const std::string install = dir.text();
    // Lookup order shown below: work/build/orvex, then game/orvex, then orvex at the top. When
    // none is a file, the first place is still returned.
    EXPECT_EQ(game_executable_path(install), install + "/work/build/orvex");  // none: the first place
    write_file(dir / "orvex", "x");
    EXPECT_EQ(game_executable_path(install), install + "/orvex");
    write_file(dir / "game/orvex", "x");
    EXPECT_EQ(game_executable_path(install), install + "/game/orvex");
    fs::create_directories(dir / "work/build/orvex");  // a folder does not count
    EXPECT_EQ(game_executable_path(install), install + "/game/orvex");
    fs::remove(dir / "work/build/orvex");
    write_file(dir / "work/build/orvex", "x");
    EXPECT_EQ(game_executable_path(install), install + "/work/build/orvex");
    EXPECT_EQ(game_executable_path(install + "/"), install + "/work/build/orvex");
}

TEST(BuiltGame, IniPathValue) {
    TempDir dir;
    const std::string install = dir.text();
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_LOG_DIR"), std::nullopt);

    // The first key only begins with ORVEX_LOG_DIR, so it does not match. Of the two real
    // ORVEX_LOG_DIR lines, only the first is used.
    write_file(dir / "game/game.ini",
               "ORVEX_LOG_DIRX=/no\r\nORVEX_LOG_DIR= logs \r\nORVEX_SAVE=/var/x\nORVEX_EMPTY=\nORVEX_LOG_DIR=/second\n");
    // The value is trimmed, and a relative one is joined to install/work/build, not to the folder
    // holding game.ini. An absolute value comes back as written.
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_LOG_DIR"), install + "/work/build/logs");
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_SAVE"), "/var/x");
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_EMPTY"), install + "/work/build/");
    EXPECT_EQ(game_ini_path_value(install, "ORVEX"), std::nullopt);
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_MISSING"), std::nullopt);

    // The first readable file wins, even when it lacks the key; a folder of that
    // name or a file that is not UTF-8 text is passed over.
    fs::create_directories(dir / "work/build/game.ini");
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_SAVE"), "/var/x");
    fs::remove(dir / "work/build/game.ini");
    // Not UTF-8, so this work/build/game.ini is passed over and game/game.ini still answers.
    write_file(dir / "work/build/game.ini", "OTHER=1\n\xff\n");
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_SAVE"), "/var/x");
    write_file(dir / "work/build/game.ini", "OTHER=1\n");
    EXPECT_EQ(game_ini_path_value(install, "ORVEX_SAVE"), std::nullopt);
}

TEST(BuiltGame, IconPicture) {
    TempDir dir;
    const std::string folder = dir.text();
    EXPECT_EQ(pick_icon(folder), std::nullopt);

    const std::string png = png_signature + "image";
    // The file is 6 + 2 × 16 + 13 = 51 bytes, so the first entry's offset 100 lies past the end.
    // The PNG named by the second entry, at 38, is what gets written out as icon.png.
    write_file(dir / "orvex.ico", ico({{4, 100}, {static_cast<uint32_t>(png.size()), 38}}, png));
    EXPECT_EQ(pick_icon(folder), folder + "/icon.png");
    EXPECT_EQ(read_file(dir / "icon.png"), png);

    // With icon.png gone, an icon.jpg beside the .ico is named as it is, and nothing is cut out of
    // the .ico.
    write_file(dir / "icon.jpg", "jpg");
    fs::remove(dir / "icon.png");
    EXPECT_EQ(pick_icon(folder), folder + "/icon.jpg");
    EXPECT_FALSE(fs::exists(dir / "icon.png"));  // nothing written
}

TEST(BuiltGame, IconFallsBackToTheIcoItself) {
    TempDir dir;
    const std::string folder = dir.text();
    const std::string ico_path = folder + "/orvex.ico";
    const std::string png = png_signature + "image";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"PNG entry past the end", ico({{static_cast<uint32_t>(png.size()), 500}}, png)},
        {"size past the end", ico({{500, 22}}, png)},
        {"not a PNG", ico({{5, 22}}, "BMPxx")},
        {"no entries", ico({}, png + "padding-padding-")},
        {"too short", std::string("\0\0\1\0\1\0", 6)},
        {"entry count beyond the file", ico({}, "").substr(0, 4) + std::string("\xff\xff", 2) + png + "xxxxxxxxx"},
    };
    // In every case the .ico yields no usable PNG: an offset or size past the end, bytes without
    // the signature, no entries, one claimed entry with no bytes for it, or 65535 entries in a
    // 28-byte file. The .ico itself is named.
    for (const auto& c : cases) {
        write_file(ico_path, c.bytes);
        EXPECT_EQ(pick_icon(folder), ico_path) << c.name;
        EXPECT_FALSE(fs::exists(dir / "icon.png")) << c.name;
    }
}

TEST(BuiltGame, IconNotWrittenNamesTheIco) {
    TempDir dir;
    const std::string png = png_signature + "image";
    write_file(dir / "orvex.ico", ico({{static_cast<uint32_t>(png.size()), 22}}, png));
    // A folder holding a child at icon.png's name keeps the picture from being written.
    fs::create_directories(dir / "icon.png/blocked");  // icon.png cannot be written
    EXPECT_EQ(pick_icon(dir.text()), dir.text() + "/orvex.ico");
}

// An icon.png cut short by a full disk is never left to be named: the .ico shows
// until a later call, with room again, writes the whole picture.
TEST(BuiltGame, IconCutShortIsNeverNamed) {
    TempDir dir;
    const std::string png = png_signature + std::string(400000, 'p');
    write_file(dir / "orvex.ico", ico({{static_cast<uint32_t>(png.size()), 22}}, png));
    {
        testing::FileSizeLimit full(65536);
        EXPECT_EQ(pick_icon(dir.text()), dir.text() + "/orvex.ico");
    }
    EXPECT_FALSE(fs::exists(dir / "icon.png"));
    EXPECT_EQ(pick_icon(dir.text()), dir.text() + "/icon.png");
    // Compared with == so that a failure does not print two 400008-byte strings.
    EXPECT_TRUE(read_file(dir / "icon.png") == png);
}

TEST(BuiltGame, VersionText) {
    TempDir dir;
    auto game = [&](const char* name, const char* body) {
        return testing::write_stand_in(dir.path(), name, body).string();
    };
    // Only standard output counts, trimmed of spaces. Noise on standard error and exit status 3 do
    // not stop the text being returned.
    EXPECT_EQ(game_version_text(game("talks", "echo '  2.2.0 (build 7)  '; echo noise >&2; exit 3")),
              "2.2.0 (build 7)");
    // No output, output that is not UTF-8, and a missing program all give an empty string.
    EXPECT_EQ(game_version_text(game("quiet", "exit 0")), "");
    EXPECT_EQ(game_version_text(game("binary", "printf '\\377\\376'")), "");
    EXPECT_EQ(game_version_text(dir.text() + "/missing"), "");
    EXPECT_EQ(testing::stand_in_args(dir.path(), "talks"), "--version\n");
}

TEST(BuiltGame, HangingGameIsGivenUpOnAndKilled) {
    TempDir dir;
    // The script writes its pid, then exec keeps that pid for sleep, so the file names the process
    // that hangs.
    auto game = testing::write_stand_in(dir.path(), "hangs", "echo $$ > \"$0.pid\"; exec sleep 60");
    EXPECT_EQ(game_version_text(game.string()), "");
    std::string pid = read_file(dir / "hangs.pid");
    ASSERT_FALSE(pid.empty());
    // Signal 0 only checks that the pid exists, and a zombie would still pass. Failure here means
    // the process was killed and reaped.
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);  // gone
}

TEST(BuiltGame, LoadBuiltState) {
    TempDir dir;
    testing::ScopedEnv state_file("ORVEX_LAUNCHER_STATE", dir.text() + "/launcher.json");
    EXPECT_EQ(load_built_state(), std::nullopt);

    State state = State::all_empty();
    state.install = dir.text() + "/install";
    ASSERT_TRUE(save_state(state).ok());
    EXPECT_EQ(load_built_state(), std::nullopt);  // not built

    // An executable in work/build makes the install count as built. The icon is then found under
    // work/icon.
    write_file(dir / "install/work/build/orvex", "x");
    write_file(dir / "install/work/icon/icon.png", "png");
    auto built = load_built_state();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->icon, dir.text() + "/install/work/icon/icon.png");
    EXPECT_EQ(read_state_file()->icon, std::nullopt);  // filled in memory only

    state.icon = "/my/icon.png";
    ASSERT_TRUE(save_state(state).ok());
    // An icon saved in the state wins over the one found in the install.
    EXPECT_EQ(load_built_state()->icon, "/my/icon.png");
}

}  // namespace
}  // namespace orvex
