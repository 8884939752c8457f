/*
 * Checks check_keys_row and check_dlc_row. check_keys_row needs prod.keys in the chosen folder,
 * plus a matching title.keys line for each ticket rights id passed in. check_dlc_row looks only at
 * the .nsp files directly inside the DLC folder and matches their bodies against the build
 * description's add-ons. It warns when add-on 100 is found while keys are not ok. Missing files,
 * folders in place of files, and FIFOs are answered with rows, without errors or waiting.
 */
#include "check/key_rows.h"
#include "check/print_row.h"
#include "support/dump_images.h"
#include "support/odd_entries.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;

const std::string kFirst = "0100a5e00b31c0000000000000000001";
const std::string kSecond = "0100a5e00b31c8000000000000000002";

class KeysRowTest : public ::testing::Test {
protected:
    // prod.keys is written empty, so only its presence matters. title.keys is written only when
    // text is given.
    std::string keys_folder(std::optional<std::string> title_keys) {
        testing::write_file(dir / "prod.keys", "");
        if (title_keys) testing::write_file(dir / "title.keys", *title_keys);
        return dir.path().string();
    }
    testing::TempDir dir;
};

TEST_F(KeysRowTest, Rows) {
    // Keys match case-insensitively after leading spaces and tabs, with or without spaces around
    // "=".
    const std::string both = "0100A5E00B31C0000000000000000001 = 00112233\n \t" + kSecond + "=44\n";
    struct Case { std::optional<std::string> title_keys; std::vector<std::string> tickets; CheckRow row; };
    // Without tickets, even a missing or junk title.keys passes. Lacking keys are counted per
    // ticket entry, so kSecond listed twice counts twice. A CRLF ending is accepted, but an "x"
    // prefix spoils the line. An empty title.keys, or one with a stray 0xFF byte, is treated like
    // a missing file.
    const Case cases[] = {
        {std::nullopt, {}, {"Keys", "ok", "prod.keys found"}},
        {"junk", {}, {"Keys", "ok", "prod.keys found"}},
        {both, {kFirst, kSecond}, {"Keys", "ok", "prod.keys and the title keys these files need"}},
        {kFirst + "=1\r\n", {kFirst, kSecond}, {"Keys", "bad", "title.keys lacks 1 key(s) these files need"}},
        {kFirst + "=1\n", {kSecond, kSecond, kFirst}, {"Keys", "bad", "title.keys lacks 2 key(s) these files need"}},
        {"x" + kFirst, {kFirst}, {"Keys", "bad", "title.keys lacks 1 key(s) these files need"}},
        {std::nullopt, {kFirst, kSecond}, {"Keys", "bad", "The NSP files also need title.keys in that folder"}},
        {"", {kFirst}, {"Keys", "bad", "The NSP files also need title.keys in that folder"}},
        {kFirst + "\xFF", {kFirst}, {"Keys", "bad", "The NSP files also need title.keys in that folder"}},
    };
    for (const auto& c : cases) {
        // keys_folder writes title.keys only when given text, so the previous case's file must be
        // removed first.
        fs::remove(dir / "title.keys");
        EXPECT_EQ(check_keys_row(keys_folder(c.title_keys), c.tickets), c.row) << c.title_keys.value_or("(none)");
    }
}

TEST_F(KeysRowTest, TitleKeysThatIsAFolderReadsAsEmpty) {
    const std::string folder = keys_folder(std::nullopt);
    fs::create_directory(dir / "title.keys");
    EXPECT_EQ(check_keys_row(folder, {kFirst}),
              (CheckRow{"Keys", "bad", "The NSP files also need title.keys in that folder"}));
}

TEST_F(KeysRowTest, MissingFolderOrProdKeys) {
    // An absent path and empty text both ask for a choice.
    EXPECT_EQ(check_keys_row(std::nullopt, {}), (CheckRow{"Keys", "bad", "Choose the folder with prod.keys"}));
    EXPECT_EQ(check_keys_row("", {}), (CheckRow{"Keys", "bad", "Choose the folder with prod.keys"}));
    EXPECT_EQ(check_keys_row(dir / "nowhere", {}), (CheckRow{"Keys", "bad", "No prod.keys in that folder"}));
    // A folder named prod.keys does not count, but a link to a regular file does.
    fs::create_directory(dir / "prod.keys");
    EXPECT_EQ(check_keys_row(dir.path().string(), {}), (CheckRow{"Keys", "bad", "No prod.keys in that folder"}));
    fs::remove(dir / "prod.keys");
    testing::write_file(dir / "real.keys", "");
    fs::create_symlink(dir / "real.keys", dir / "prod.keys");
    EXPECT_EQ(check_keys_row(dir.path().string(), {}).state, "ok");
}

class DlcRowTest : public ::testing::Test {
protected:
    DlcRowTest() {
        std::map<uint32_t, std::string> digests;
        // Each index gets its own body text and so its own digest; the pack index 100 is among
        // them.
        for (const uint32_t index : kIndices) digests[index] = testing::body_digest(body(index));
        target = load_build_target(testing::target_text(digests));
        fs::create_directory(dir / "dlc");
    }
    static std::string body(uint32_t index) { return "add-on " + std::to_string(index); }
    // Each add-on is an NSP holding one entry, c.nca, built from that add-on's body.
    void add(uint32_t index, const std::string& name) {
        testing::write_file(dir / ("dlc/" + name), testing::pfs0({{"c.nca", testing::nca(body(index))}}));
    }
    CheckRow row(bool keys_ok) { return check_dlc_row(dir / "dlc", keys_ok, target); }

    static constexpr uint32_t kIndices[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 100};
    testing::TempDir dir;
    BuildTarget target;
};

TEST_F(DlcRowTest, AllKnownAddOns) {
    // Add-on 5's upper-case .NSP extension must still be matched.
    for (const uint32_t index : kIndices) add(index, "dlc" + std::to_string(index) + (index == 5 ? ".NSP" : ".nsp"));
    EXPECT_EQ(row(true), (CheckRow{"DLC", "ok", "13 of 13 add-ons found and checked"}));
    EXPECT_EQ(row(false), (CheckRow{"DLC", "warn",
        "13 of 13 add-ons found \u00b7 Orvexia Quorlin Upgrade needs prod.keys (choose Keys folder or add later)"}));
    // A second file with a known digest is not counted twice. The count stays at 13 of 13, and the
    // copy is reported as not recognised.
    add(7, "copy of 7.nsp");
    EXPECT_EQ(row(false).detail, "13 of 13 add-ons found \u00b7 1 not recognised (left out) \u00b7 Orvexia Quorlin "
                                 "Upgrade needs prod.keys (choose Keys folder or add later)");
}

TEST_F(DlcRowTest, WithoutTheUpgradePackKeysDoNotMatter) {
    for (const uint32_t index : kIndices)
        if (index != 100) add(index, std::to_string(index) + ".nsp");
    // unknown.nsp counts as not recognised. readme.txt is skipped because only .nsp names are
    // looked at. pack.nsp in sub is never reached, so add-on 100 is missing and the keys don't
    // matter.
    testing::write_file(dir / "dlc/unknown.nsp", "not an nsp");
    testing::write_file(dir / "dlc/readme.txt", "hello");
    fs::create_directory(dir / "dlc/sub");
    add(100, "sub/pack.nsp");  // subfolders are not looked in
    EXPECT_EQ(row(false), (CheckRow{"DLC", "ok", "12 of 13 add-ons found and checked \u00b7 1 not recognised (left out)"}));
}

TEST_F(DlcRowTest, NothingKnown) {
    testing::write_file(dir / "dlc/readme.txt", "hello");
    // When the folder has no .nsp file at all, the row says so instead of counting.
    EXPECT_EQ(row(true), (CheckRow{"DLC", "warn", "No NSP files in that folder"}));
    testing::write_file(dir / "dlc/a.nsp", testing::pfs0({}));
    fs::create_directory(dir / "dlc/folder.nsp");
    // An empty NSP and a folder named folder.nsp both count as not recognised.
    EXPECT_EQ(row(true), (CheckRow{"DLC", "warn", "No known add-ons of this game in that folder \u00b7 2 not recognised (left out)"}));
}

TEST_F(DlcRowTest, AFifoNamedLikeAnAddOnIsNotWaitedOn) {
    add(2, "dlc2.nsp");
    const fs::path fifo = dir / "dlc/x.nsp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO named x.nsp counts as not recognised without blocking, and add-on 2 is still found.
    const auto answer = testing::answered_in_time([&] { return row(true); }, fifo);
    ASSERT_TRUE(answer.has_value()) << "the DLC row waited on the FIFO";
    EXPECT_EQ(*answer, (CheckRow{"DLC", "ok", "1 of 13 add-ons found and checked \u00b7 1 not recognised (left out)"}));
}

TEST_F(DlcRowTest, NoFolder) {
    const CheckRow none{"DLC", "ok", "None chosen. You can add it later without rebuilding"};
    // nullopt and empty text both mean no DLC was chosen, which is fine.
    EXPECT_EQ(check_dlc_row(std::nullopt, false, target), none);
    EXPECT_EQ(check_dlc_row("", false, target), none);
    const CheckRow cant{"DLC", "bad", "Can't open the DLC folder"};
    // A missing folder and a plain file both give the can't-open row.
    EXPECT_EQ(check_dlc_row(dir / "missing", false, target), cant);
    testing::write_file(dir / "file", "");
    EXPECT_EQ(check_dlc_row(dir / "file", false, target), cant);
}

}  // namespace
}  // namespace orvex
