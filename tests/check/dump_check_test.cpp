/*
 * Checks check_game, which turns a Request (a mode and named paths) plus a build description into
 * the ordered rows shown to the user. In files mode these are base game, update, keys and DLC; in
 * folders mode they are ExeFS, RomFS, an optional keys row and DLC. The Version row comes last in
 * both. The fixture lays out sample NSPs, XCIs, key folders and extracted folders once, and run()
 * compares whole row lists. The file also covers folder_size_and_count, the exact RomFS size of
 * the built-in target, and the JSON form of a row.
 */
#include "check/dump_check.h"
#include "check/print_row.h"
#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kApp = 0x0100A5E00B31C000;
constexpr uint64_t kUpdate = 0x0100A5E00B31C800;

// run() appends this row to every expected list, so each case lists only the rows before it.
const CheckRow kVersion{"Version", "ok", "Checked exactly while building (the game code's hash)"};
const CheckRow kDlcNone{"DLC", "ok", "None chosen. You can add it later without rebuilding"};
const CheckRow kDlcOne{"DLC", "ok", "1 of 2 add-ons found and checked"};
// Shown when the pack add-on is among the files but the Keys row is not ok. That holds even when
// prod.keys exists but title.keys is missing, as in "title key missing".
const CheckRow kDlcPackWithoutKeys{"DLC", "warn",
    "1 of 2 add-ons found \u00b7 Orvexia Quorlin Upgrade needs prod.keys (choose Keys folder or add later)"};
const CheckRow kKeysFound{"Keys", "ok", "prod.keys found"};
// Used when the chosen NSPs carry tickets whose keys title.keys holds. kKeysFound is used when no
// ticket asks for a title key.
const CheckRow kKeysTitle{"Keys", "ok", "prod.keys and the title keys these files need"};
const CheckRow kKeysNone{"Keys", "bad", "Choose the folder with prod.keys"};
const CheckRow kSameBase{"Base game", "bad", "The same file is chosen as the update. Choose the base game ([v0]) here"};
const CheckRow kSameUpdate{"Update", "bad", "The same file is chosen as the base game. Choose the 2.2.0 update here"};
const CheckRow kBaseOk{"Base game", "ok", "Orvexia Quorlin \u00b7 0100A5E00B31C000"};
const CheckRow kUpdateOk{"Update", "ok", "An update of this game \u00b7 0100A5E00B31C800"};
// Files with neither a ticket nor metadata can't be matched to a title here, so they only get a
// warning.
const CheckRow kNoTitleBase{"Base game", "warn", "No ticket or metadata to check it by: checked while building"};
const CheckRow kNoTitleUpdate{"Update", "warn", "No ticket or metadata to check it by: checked while building"};

struct Case {
    std::string name;
    std::string mode;
    PathMap paths;  // "@" stands for the test's folder
    std::vector<CheckRow> rows;
};

class DumpCheckTest : public ::testing::Test {
protected:
    // base.nsp carries a ticket whose rights id is written into keys/title.keys. The keys folder
    // therefore satisfies it, while untitled/, which has only prod.keys, does not.
    DumpCheckTest() {
        const std::string personal = testing::rights_id(kApp, 5);
        put("base.nsp", testing::pfs0({{personal + ".tik", testing::ticket(0x10000, 1)},
                                       {"a.cnmt.xml", testing::cnmt_xml("0x0100a5e00b31c000")}}));
        put("update.nsp", testing::pfs0({{testing::rights_id(kUpdate) + ".tik", testing::ticket(0x10004, 0)}}));
        put("base.xci", testing::xci_with_game({{"b.cnmt.xml", testing::cnmt_xml("0x0100a5e00b31c000")}}));
        put("update.xci", testing::xci_with_game({{"u.cnmt.xml", testing::cnmt_xml("0x0100A5E00B31C800")}}));
        put("other.nsp", testing::pfs0({{"o.cnmt.xml", testing::cnmt_xml("0x0100000000010000")}}));
        put("Orvexia [0100A5E00B31C800][v0].nsp", testing::pfs0({}));
        put("Orvexia [v0].nsp", testing::pfs0({}));
        put("neutral.nsp", testing::pfs0({}));
        put("also neutral.nsp", testing::pfs0({}));
        put("junk.nsp", "junk");
        // link.nsp points to update.nsp, so choosing both must be caught as the same file.
        fs::create_symlink(dir / "update.nsp", dir / "link.nsp");
        put("keys/prod.keys", "");
        put("keys/title.keys", personal + " = 0123\n");
        put("untitled/prod.keys", "");
        fs::create_directories(dir / "empty");

        put("dlc/seven.nsp", testing::pfs0({{"c.nca", testing::nca("seven")}}));
        put("pack/pack.nsp", testing::pfs0({{"c.nca", testing::nca("pack")}}));
        put("exefs/main", "m");
        put("exefs/sdk", "s");
        put("main-only/main", "m");
        put("romfs/a", "12345");
        put("romfs/sub/b", "678");
        // The description knows add-ons 7 and 100 by their body digests. It expects 8 RomFS bytes,
        // which romfs/a (5) and romfs/sub/b (3) add up to.
        target = testing::target_text({{7, testing::body_digest("seven")}, {100, testing::body_digest("pack")}}, 8);
    }

    void put(const std::string& name, std::string_view bytes) {
        fs::create_directories(fs::path(dir / name).parent_path());
        testing::write_file(dir / name, bytes);
    }

    void run(const std::vector<Case>& cases) {
        const std::string root = dir.path().string();
        for (const auto& c : cases) {
            Request request{c.mode, {}};
            for (auto [key, value] : c.paths) {
                // Only a leading "@" is replaced. Other paths, such as "/no/such.nsp", are passed
                // unchanged.
                if (value.starts_with("@")) value = root + value.substr(1);
                request.paths[key] = value;
            }
            auto expected = c.rows;
            expected.push_back(kVersion);
            EXPECT_EQ(check_game(request, target), expected) << c.name;
        }
    }

    testing::TempDir dir;
    std::string target;
};

TEST_F(DumpCheckTest, FilesMode) {
    // The text for a chosen path that can't be opened, reused by several cases.
    const std::string not_found = "This file can't be used: can't open it (No such file or directory (os error 2))";
    // Any mode other than "folders", including "Folders" and the empty string, is checked as files
    // mode. An empty base text is opened as a path and fails, while an absent base key asks for a
    // choice, and an empty update text only warns. Two equal paths to one missing file count as
    // the same file. Without a ticket or metadata, an update id or "[v0]" in the file name decides
    // the verdict.
    run({
        {"complete", "files", {{"base", "@/base.nsp"}, {"update", "@/update.nsp"}, {"keys", "@/keys"}, {"dlc", "@/dlc"}},
         {kBaseOk, kUpdateOk, kKeysTitle, kDlcOne}},
        {"nothing chosen", "files", {}, {{"Base game", "bad", "Choose the base game"},
                                         {"Update", "bad", "Choose the 2.2.0 update NSP"}, kKeysNone, kDlcNone}},
        {"any other mode", "Folders", {{"exefs", "@/exefs"}, {"romfs", "@/romfs"}, {"dlc", "@/dlc"}},
         {{"Base game", "bad", "Choose the base game"}, {"Update", "bad", "Choose the 2.2.0 update NSP"}, kKeysNone,
          {"DLC", "ok", "1 of 2 add-ons found and checked"}}},
        {"swapped", "", {{"base", "@/update.nsp"}, {"update", "@/base.nsp"}, {"keys", "@/keys"}},
         {{"Base game", "bad", "This is the update. Choose the base game ([v0]) here"},
          {"Update", "bad", "This is the base game. Choose the 2.2.0 update here"}, kKeysTitle, kDlcNone}},
        {"card image, no update", "files", {{"base", "@/base.xci"}, {"update", ""}, {"dlc", "@/pack"}},
         {{"Base game", "ok", "Game card image (XCI)"},
          {"Update", "warn", "None chosen: fine if your XCI includes 2.2.0 (checked while building)"}, kKeysNone,
          kDlcPackWithoutKeys}},
        {"card image as the update", "files", {{"base", "@/base.nsp"}, {"update", "@/update.xci"}, {"keys", "@/keys"},
                                               {"dlc", "@/pack"}},
         {kBaseOk, kUpdateOk, kKeysTitle, {"DLC", "ok", "1 of 2 add-ons found and checked"}}},
        {"another game", "files", {{"base", "@/other.nsp"}, {"update", "@/other.xci-not"}},
         {{"Base game", "bad", "This NSP isn't Orvexia Quorlin"}, {"Update", "bad", not_found}, kKeysNone, kDlcNone}},
        {"another game as update", "files", {{"base", "@/neutral.nsp"}, {"update", "@/other.nsp"}},
         {kNoTitleBase, {"Update", "bad", "This NSP isn't an update of Orvexia Quorlin"}, kKeysNone, kDlcNone}},
        {"names say otherwise", "files",
         {{"base", "@/Orvexia [0100A5E00B31C800][v0].nsp"}, {"update", "@/Orvexia [v0].nsp"}},
         {{"Base game", "bad", "Its name says it's an update. Choose the base game ([v0]) here"},
          {"Update", "bad", "Its name says it's the base game. Choose the 2.2.0 update here"}, kKeysNone, kDlcNone}},
        {"names say nothing", "files", {{"base", "@/neutral.nsp"}, {"update", "@/also neutral.nsp"}, {"keys", "@/keys"}},
         {kNoTitleBase, kNoTitleUpdate, kKeysFound, kDlcNone}},
        {"empty base text", "files", {{"base", ""}, {"update", "@/junk.nsp"}},
         {{"Base game", "bad", not_found},
          {"Update", "bad", "This file can't be used: it isn't an NSP or XCI"}, kKeysNone, kDlcNone}},
        {"one file through a link", "files", {{"base", "@/update.nsp"}, {"update", "@/link.nsp"}, {"keys", "@/keys"},
                                              {"dlc", "@/pack"}},
         {kSameBase, kSameUpdate, kKeysFound, {"DLC", "ok", "1 of 2 add-ons found and checked"}}},
        {"one missing file", "files", {{"base", "/no/such.nsp"}, {"update", "/no/such.nsp"}},
         {kSameBase, kSameUpdate, kKeysNone, kDlcNone}},
        {"title key missing", "files", {{"base", "@/base.nsp"}, {"update", "@/update.nsp"}, {"keys", "@/untitled"},
                                        {"dlc", "@/pack"}},
         {kBaseOk, kUpdateOk, {"Keys", "bad", "The NSP files also need title.keys in that folder"},
          kDlcPackWithoutKeys}},
    });
}

TEST_F(DumpCheckTest, FoldersMode) {
    // In folders mode the Keys row appears only when a non-empty keys path is given, and the base
    // path is ignored. The exefs folder used as RomFS holds 2 files of 2 bytes, not the expected
    // 8. A missing folder and a plain file both read as an empty RomFS folder.
    run({
        {"complete", "folders", {{"exefs", "@/exefs"}, {"romfs", "@/romfs"}, {"keys", "@/keys"}, {"dlc", "@/pack"}},
         {{"ExeFS", "ok", "main and sdk found"}, {"RomFS", "ok", "2 files, the exact size of 2.2.0"}, kKeysFound,
          {"DLC", "ok", "1 of 2 add-ons found and checked"}}},
        {"nothing chosen", "folders", {{"exefs", ""}, {"base", "@/base.nsp"}},
         {{"ExeFS", "bad", "Choose the ExeFS folder"}, {"RomFS", "bad", "Choose the RomFS folder"}, kDlcNone}},
        {"no keys folder", "folders", {{"exefs", "@/main-only"}, {"romfs", "@/exefs"}, {"keys", ""}, {"dlc", "@/pack"}},
         {{"ExeFS", "bad", "No main and sdk in that folder"},
          {"RomFS", "bad", "2 files, but not the size of 2.2.0 with the update applied"}, kDlcPackWithoutKeys}},
        {"missing paths", "folders", {{"exefs", "@/nowhere"}, {"romfs", "@/nowhere"}, {"keys", "@/empty"}},
         {{"ExeFS", "bad", "No main and sdk in that folder"}, {"RomFS", "bad", "That folder is empty"},
          {"Keys", "bad", "No prod.keys in that folder"}, kDlcNone}},
        {"files in place of folders", "folders", {{"exefs", "@/exefs/main"}, {"romfs", "@/romfs/a"}},
         {{"ExeFS", "bad", "No main and sdk in that folder"}, {"RomFS", "bad", "That folder is empty"}, kDlcNone}},
        {"empty folder", "folders", {{"exefs", "@/exefs"}, {"romfs", "@/empty"}},
         {{"ExeFS", "ok", "main and sdk found"}, {"RomFS", "bad", "That folder is empty"}, kDlcNone}},
    });
}

TEST(FolderSize, CountsEveryNonFolderWithoutFollowingLinks) {
    testing::TempDir dir;
    fs::create_directories(dir / "t/a/b/c");
    testing::write_file(dir / "t/one", "1");
    testing::write_file(dir / "t/a/b/c/three", "333");
    fs::create_symlink("one", dir / "t/a/link");             // counts with the link's own size (3)
    fs::create_symlink(dir / "t/a", dir / "t/a/b/loop");     // not followed
    // The files one and three plus both links make 4. Directories are not counted.
    EXPECT_EQ(folder_size_and_count(dir / "t").files, 4u);
    // A link counts by its own size, which is the length of the path it holds.
    EXPECT_EQ(folder_size_and_count(dir / "t").bytes, 1 + 3 + 3 + fs::read_symlink(dir / "t/a/b/loop").string().size());
    EXPECT_EQ(folder_size_and_count(dir / "missing").files, 0u);
    // A missing path and a plain file both count zero files.
    EXPECT_EQ(folder_size_and_count(dir / "t/one").files, 0u);
}

// The RomFS of the targeted build, as sparse files: 4518 files, 9081468053 bytes.
TEST(RomfsSize, ExactSizeOfTheTargetedBuild) {
    testing::TempDir dir;
    const std::string romfs = dir / "romfs";
    fs::create_directories(romfs + "/Movie");
    constexpr uint64_t kFiles = 4518, kTotal = 9081468053;
    // each = 9081468053 / 4518 = 2010063. The last file takes the remainder too: 2010063 + 3419 =
    // 2013482, so the sizes sum exactly to kTotal without writing the data.
    const uint64_t each = kTotal / kFiles;
    std::string last;
    for (uint64_t i = 0; i < kFiles; ++i) {
        // Odd-numbered files go into Movie, so the total must be summed through a subfolder.
        last = romfs + (i % 2 ? "/Movie/" : "/") + std::to_string(i) + ".bin";
        const int fd = ::open(last.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(i == kFiles - 1 ? kTotal - each * (kFiles - 1) : each)), 0);
        ::close(fd);
    }
    const Request request{"folders", {{"romfs", romfs}}};
    // Without a target argument, check_game uses the built-in description. Row 1 is RomFS, right
    // after ExeFS.
    EXPECT_EQ(check_game(request)[1], (CheckRow{"RomFS", "ok", "4518 files, the exact size of 2.2.0"}));
    // One extra byte must turn the row bad, because the size has to match exactly.
    fs::resize_file(last, fs::file_size(last) + 1);
    EXPECT_EQ(check_game(request)[1],
              (CheckRow{"RomFS", "bad", "4518 files, but not the size of 2.2.0 with the update applied"}));
}

TEST(CheckGame, DefectiveTargetStopsTheCheck) {
    // A description that can't be parsed throws instead of becoming a row.
    EXPECT_THROW(check_game(Request{"files", {}}, "[title"), std::runtime_error);
}

TEST(CheckRow, JsonKeysInFieldOrder) {
    // The JSON keys must come out in the struct's field order: label, state, detail.
    EXPECT_EQ(to_json(CheckRow{"Keys", "ok", "prod.keys found"}).dump(),
              R"({"label":"Keys","state":"ok","detail":"prod.keys found"})");
}

}  // namespace
}  // namespace orvex
