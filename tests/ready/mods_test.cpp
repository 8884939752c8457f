/*
 * Tests how mods are found and how clashes between them are worked out. list_mods finds mod roots
 * under a mods folder, walk_mod_files lists a mod's files relative to its root, and
 * mod_file_overlaps groups mods that share files. known_ok_mods marks mods known to work together.
 * clash_lines_to_overlaps and mod_clash_scan instead take clash reports from the game itself,
 * which is asked only from a high enough version. Overlaps are compared through their sorted name
 * groups.
 */
#include "ready/mods.h"

#include "common/json_text.h"
#include "ready/mod_clashes.h"

#include "support/standin_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names(const std::vector<ModRecord>& mods) {
    std::vector<std::string> out;
    for (const auto& mod : mods) out.push_back(mod.name);
    return out;
}

std::vector<std::vector<std::string>> groups(const std::vector<ModOverlap>& overlaps) {
    std::vector<std::vector<std::string>> out;
    for (const auto& overlap : overlaps) out.push_back(overlap.mods);
    return out;
}

TEST(Mods, FoundLooseInContentsAndUpToTwoLevelsDown) {
    TempDir dir;
    const fs::path mods = dir / "mods";
    // A folder counts as a mod when it holds romfs or data directly.
    fs::create_directories(mods / "WithRomfs/romfs/data");
    fs::create_directories(mods / "WithData/data");
    fs::create_directories(mods / "contents/InContents/romfs");
    fs::create_directories(mods / "Pack/Inner/data");
    fs::create_directories(mods / "Pack/Deeper/Two/data");
    fs::create_directories(mods / "Pack/Deeper/Three/Four/data");  // three levels inside: not found
    fs::create_directories(mods / ".Hidden/data");
    fs::create_directories(mods / "NotAMod/readme");
    // Mods are found at the top, under contents, and up to two levels into a pack; hidden folders
    // and folders without romfs or data are skipped, and names come back sorted.
    EXPECT_EQ(names(list_mods(mods.string())),
              (std::vector<std::string>{"InContents", "Inner", "Two", "WithData", "WithRomfs"}));
    const auto found = list_mods(mods.string());
    // The root is the romfs folder when there is one, otherwise the mod folder itself.
    EXPECT_EQ(found[4].root, (mods / "WithRomfs/romfs").string());
    EXPECT_EQ(found[3].root, (mods / "WithData").string());

    // Loose files straight in mods/ make one mod named "romfs".
    fs::create_directories(mods / "data");
    // It is listed last, with the mods folder itself as root.
    EXPECT_EQ(list_mods(mods.string()).back().name, "romfs");
    EXPECT_EQ(list_mods(mods.string()).back().root, mods.string());
    // A missing mods folder gives an empty list.
    EXPECT_TRUE(list_mods((dir / "missing").string()).empty());
}

TEST(Mods, ASameNameKeepsTheRootThatSortsFirst) {
    TempDir dir;
    // b is made first, so the result comes from sorting and not from creation order.
    fs::create_directories(dir / "mods/b/Same/data");
    fs::create_directories(dir / "mods/a/Same/data");
    const auto found = list_mods((dir / "mods").string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].root, (dir / "mods/a/Same").string());
}

TEST(Mods, WalkSkipsHiddenEntriesAndNeverEntersFolderLinks) {
    TempDir dir;
    const fs::path root = dir / "mod";
    // Hidden files and folders such as .git are left out, and a file link is listed under its own
    // name.
    write_file(root / "data/a.bin", "");
    write_file(root / "data/.hidden", "");
    write_file(root / ".git/config", "");
    write_file(dir / "elsewhere.bin", "");
    fs::create_symlink(dir / "elsewhere.bin", root / "data/linked.bin");
    // Two links back to the folder itself would double the walk at every level.
    fs::create_directory_symlink(root, root / "data/loop1");
    fs::create_directory_symlink(root, root / "data/loop2");
    // Paths are relative to the mod root; they are sorted because directory walk order is
    // unspecified.
    auto files = walk_mod_files(root.string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"data/a.bin", "data/linked.bin"}));

    fs::path deep = root;
    // 33 nested d folders: deepest.bin, 31 levels down, is listed once, while too-deep.bin, 33
    // down, is cut off.
    for (int level = 0; level < 33; ++level) deep /= "d";
    write_file(deep / "too-deep.bin", "");
    write_file(deep.parent_path().parent_path() / "deepest.bin", "");  // in the folder 31 levels down
    files = walk_mod_files(root.string());
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("deepest.bin"); }), 1);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("too-deep.bin"); }), 0);
}

TEST(ModClashes, TheLaunchersOwnScan) {
    TempDir dir;
    const fs::path mods = dir / "mods";
    // Every mod has cpk_list.cfg.bin, which must not count as a clash.
    for (const char* mod : {"A", "B", "C"}) write_file(mods / mod / "data/cpk_list.cfg.bin", "");
    write_file(mods / "A/data/one.bin", "");
    write_file(mods / "B/data/one.bin", "");
    write_file(mods / "C/data/one.bin", "");
    write_file(mods / "A/data/two.bin", "");
    write_file(mods / "B/data/two.bin", "");
    write_file(mods / "A/data/three.bin", "");
    write_file(mods / "B/data/three.bin", "");
    // one.bin gives {A, B, C}, while two.bin and three.bin both give {A, B}, which is reported
    // once; the groups come sorted.
    EXPECT_EQ(groups(mod_file_overlaps(list_mods(mods.string()))),
              (std::vector<std::vector<std::string>>{{"A", "B"}, {"A", "B", "C"}}));
    fs::remove_all(mods / "C");
    fs::remove(mods / "A/data/one.bin");
    fs::remove(mods / "A/data/two.bin");
    fs::remove(mods / "A/data/three.bin");
    EXPECT_TRUE(mod_file_overlaps(list_mods(mods.string())).empty());  // only the file list in common
}

TEST(ModClashes, KnownToWorkTogether) {
    const std::string items = "data/common/text/ja/item_text.cfg.bin";
    struct Case {
        std::string file;
        std::vector<std::string> mods, ok;
    } cases[] = {
        {items, {"English Translation", "Other", "Overhaul Plus"}, {"Overhaul Plus", "English Translation"}},
        {items, {"OVERHAUL", "translation"}, {"OVERHAUL", "translation"}},
        {items, {"Overhaul", "Translation A", "Translation B"}, {}},
        {items, {"Overhaul", "Other"}, {}},
        {"data/other.bin", {"Overhaul", "Translation"}, {}},
    };
    // Only item_text.cfg.bin has a known pair: one mod naming an overhaul and one a translation,
    // matched in any case and returned overhaul first. Two translations, no translation or another
    // file give none.
    for (const auto& c : cases) EXPECT_EQ(known_ok_mods(c.file, c.mods), c.ok) << c.mods.front();
}

TEST(ModClashes, TheGamesClashLines) {
    // Lines are grouped by file: the two x.bin lines merge Zed, Alpha and Mid into one sorted
    // group, a repeated line adds nothing, and a mod clashing with itself gives a one-name group.
    // Lines with too few or too many fields and the capitalised Clash are ignored, and the CRLF
    // ending is stripped.
    const auto overlaps = clash_lines_to_overlaps(
        "clash\tdata/x.bin\tZed\tAlpha\r\n"
        "clash\tdata/x.bin\tMid\tAlpha\n"
        "clash\tdata/y.bin\tAlpha\tZed\n"
        "clash\tdata/z.bin\tAlpha\tMid\n"
        "clash\tdata/z.bin\tAlpha\tMid\n"
        "clash\tdata/self.bin\tSolo\tSolo\n"
        "clash\tdata/common/text/ja/item_text.cfg.bin\tBig Overhaul\tFan Translation\n"
        "clash\tdata/y.bin\tAlpha\n"
        "clash\tdata/y.bin\tA\tB\textra\n"
        "Clash\tdata/y.bin\tA\tB\n");
    EXPECT_EQ(groups(overlaps), (std::vector<std::vector<std::string>>{{"Alpha", "Mid"},
                                                                       {"Alpha", "Mid", "Zed"},
                                                                       {"Alpha", "Zed"},
                                                                       {"Big Overhaul", "Fan Translation"},
                                                                       {"Solo"}}));
    // The known pair comes through as ok, in the order known_ok_mods gives.
    EXPECT_EQ(overlaps[3].ok, (std::vector<std::string>{"Big Overhaul", "Fan Translation"}));
    // A one-name group still serialises, with an empty ok list.
    EXPECT_EQ(compact_json(to_json(overlaps[4])), R"({"mods":["Solo"],"ok":[]})");
}

class ClashScan : public ::testing::Test {
protected:
    TempDir dir;
    const fs::path game = dir / "install/work/build/orvex";
    // Places a game with the given script and asks it for clashes, passing the given version.
    std::optional<std::vector<ModOverlap>> scan(const char* steps, const char* version = "Orvexia 4 Recomp 1.2.0") {
        testing::place_standin_game(game, steps);
        return mod_clash_scan(game.string(), version);
    }
};

TEST_F(ClashScan, AskedOnlyFromVersionOneOneOne) {
    const char* steps = "print clash\\tdata/a\\tM1\\tM2\\n\n";
    // Below 1.1.1, or with no version, the game isn't asked and the answer is nullopt.
    EXPECT_EQ(scan(steps, "Orvexia 4 Recomp 1.1.0"), std::nullopt);
    EXPECT_EQ(scan(steps, ""), std::nullopt);
    for (const char* version : {"Orvexia 4 Recomp 1.1.1", "Orvexia 4 Recomp 1.2.0"}) {
        const auto answer = scan(steps, version);
        ASSERT_TRUE(answer) << version;
        EXPECT_EQ(groups(*answer), (std::vector<std::vector<std::string>>{{"M1", "M2"}}));
    }
    // The game is run from its own folder.
    EXPECT_EQ(testing::standin_working_folder(game), game.parent_path().string());
}

TEST_F(ClashScan, AnswersAndNonAnswers) {
    EXPECT_EQ(scan(""), std::vector<ModOverlap>{});  // status 0 and no lines: an empty answer
    // A failing exit throws away the lines already printed.
    EXPECT_EQ(scan("print clash\\tdata/a\\tM1\\tM2\\n\nexit 1\n"), std::nullopt);
    EXPECT_EQ(scan("signal 9\n"), std::nullopt);
    // A missing game is no answer either.
    EXPECT_EQ(mod_clash_scan((dir / "missing/orvex").string(), "Orvexia 4 Recomp 1.2.0"), std::nullopt);
}

TEST_F(ClashScan, ASlowSilentGameHoldingItsOutputIsStoppedAtTheLimit) {
    // Without the limit on the reading this would wait for the holder's 60 s.
    EXPECT_EQ(scan("hold-output\nsleep 60000\n"), std::nullopt);
    // The child holding the output went with the game's process group.
    const pid_t holder = std::stoi(testing::read_file(game.parent_path() / "orvex.holder"));
    // Killed means gone or a zombie waiting for whoever adopted it.
    const auto running = [&] {
        // The state letter follows the last closing parenthesis, since the command name inside the
        // parentheses may itself contain one.
        const std::string stat = testing::read_file("/proc/" + std::to_string(holder) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    bool gone = false;
    // Allows up to 500 polls of 10 ms for the kill to take effect.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !running();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Removes a holder that the scan did not stop, so that it doesn't outlive the test, which then
    // fails.
    if (!gone) ::kill(holder, SIGKILL);
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace orvex
