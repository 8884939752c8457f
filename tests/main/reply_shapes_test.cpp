// The page tests script a reply only in a shape the command really sends. Their
// source of truth is tests/e2e/reply_shapes.json: for every command, the replies
// it can send (records filled in, and with every optional field absent), made
// here by the same serialisers the commands use. This test keeps the file in step;
// ORVEX_WRITE_REPLY_SHAPES=1 rewrites it.
#include "check/check_row.h"
#include "common/file_text.h"
#include "main/dispatcher.h"
#include "ready/install_info.h"
#include "ready/originals.h"
#include "ready/records.h"
#include "ready/uninstall.h"
#include "themes/themes.h"
#include "update/disk_space.h"
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace orvex {
namespace {

using json = nlohmann::ordered_json;

// The file sits in the e2e folder, one level up from the fixtures folder. Both tests use this
// path.
const std::string shapes_file = std::string(ORVEX_FIXTURES_DIR) + "/../e2e/reply_shapes.json";

// Every field is set so the serialiser's filled form appears; State{} supplies the form with each
// optional field absent.
State filled_state() {
    State state;
    state.install = "/games/ORVEX Recomp";
    state.mode = "files";
    state.paths = {{"base", "/dump/base.nsp"}};
    state.saves = "install";
    state.disabledMods = {"big_mod"};
    state.icon = "/games/ORVEX Recomp/work/icon/icon.png";
    return state;
}

InstallInfo filled_install_info() {
    InstallInfo info;
    info.version = "ORVEX Recomp 1.2.0 (abc)";
    info.dlc = 1;
    // The two DLC entries cover both entry shapes: one with every id present and no reason, and
    // one with both ids absent and a reason text.
    info.dlcList = {{100, "0100A5E00B31D064", "upgrade.nsp", true, std::nullopt},
                    {std::nullopt, std::nullopt, "odd.nsp", false, "Not an add-on of this game"}};
    info.mods = {"big_mod"};
    info.disabledMods = {"big_mod"};
    // Each overlap pairs a list of mods with a list of mods, giving the nested-array shape its
    // reply takes.
    info.modOverlaps = {{{"big_mod", "other_mod"}, {"big_mod"}}};
    info.icon = "/games/ORVEX Recomp/work/icon/icon.png";
    info.shots = {"/games/ORVEX Recomp/screenshots/a.png"};
    info.shotCount = 1;
    info.reclaimable = 1024;
    info.used = 2048;
    info.lastPlayed = 1700000000;
    info.playSecs = 60;
    return info;
}

// Both offers and the rebuild fields are filled; UpdateInfo{} in reply_shapes gives the form with
// none of them.
UpdateInfo filled_update_info() {
    UpdateInfo info;
    info.game = GameOffer{"1.5.0", "https://example.invalid/g.zip", std::string(64, 'a'), 1024, "- notes"};
    info.launcher = LauncherOffer{"1.7.0", "https://example.invalid/page", "- notes", "https://example.invalid/s.exe",
                                  std::string(64, 'a'), 1024, false};
    info.rebuild = "1.4.0";
    info.rebuild_notes = "- notes";
    return info;
}

// The replies each command can send, in the command table's order.
json reply_shapes() {
    // One value for each JSON type a scalar reply can have. Only the type and form of each reply
    // is recorded.
    const json null = nullptr, text = "text", flag = true, number = 1;
    // Turns the given alternatives into a JSON array, one element per reply shape, kept in the
    // order given.
    const auto one_of = [](std::initializer_list<json> replies) {
        json list = json::array();
        for (const auto& reply : replies) list.push_back(reply);
        return list;
    };
    // The two state forms are shared by load_state, locate_game and locate_installed_game.
    const json state = to_json(filled_state()), empty_state = to_json(State{});
    // Reused for set_dlc_keys, so both commands list exactly the same two shapes.
    const json install_info = one_of({to_json(filled_install_info()), to_json(InstallInfo{})});
    // Because json is ordered_json, dump writes keys in insertion order. The committed file
    // therefore depends on the order of these assignments as well as on their values.
    json shapes = json::object();
    shapes["builder_bundled"] = one_of({flag});
    shapes["cancel_build"] = one_of({null});
    shapes["check_game"] = one_of({json::array({to_json(CheckRow{"Base game", "ok", "Found"})})});
    shapes["check_updates"] = one_of({to_json(filled_update_info()), to_json(UpdateInfo{})});
    shapes["delete_originals"] = one_of({number});
    shapes["disk_space"] = one_of({to_json(DiskSpace{1024, "/"}), null});
    shapes["download_game_update"] = one_of({text});
    shapes["download_launcher_update"] = one_of({null});
    shapes["extracted_files"] = one_of({flag});
    shapes["free_space"] = one_of({number});
    shapes["game_cheats"] = one_of({to_json(GameCheats{true, {"ORVEX_CHEAT_CRANK"}})});
    shapes["game_full_screen"] = one_of({flag});
    shapes["game_news"] = one_of({json::array({"1.6.0", "- notes"}), null});
    shapes["gpu_names"] = one_of({json::array({"NVIDIA GeForce RTX 3060"})});
    shapes["install_game_file"] = one_of({text});
    shapes["install_info"] = install_info;
    shapes["install_slash_fix"] = one_of({text, null});
    shapes["launcher_version"] = one_of({text});
    shapes["licences_folder"] = one_of({flag});
    shapes["list_themes"] = one_of({json::array({to_json(Theme{"recomp", "ORVEX Recomp"})})});
    // Three shapes: a filled state, an empty one, and null for when no saved state is found.
    shapes["load_state"] = one_of({state, empty_state, null});
    shapes["locate_game"] = one_of({state, empty_state});
    shapes["locate_installed_game"] = one_of({state, empty_state});
    shapes["make_shortcuts"] = one_of({null});
    shapes["move_install_folder"] = one_of({text});
    // Each of these commands only ever replies with null, so one loop gives them the same entry.
    for (const char* name : {"move_saves", "open_folder", "open_link", "open_project_page", "open_release_page",
                             "open_report_github", "open_shot"})
        shapes[name] = one_of({null});
    shapes["originals"] = one_of({json::array({to_json(OriginalFile{"/dump/base.nsp", 1024})})});
    shapes["play"] = one_of({null});
    shapes["read_theme"] = one_of({text});
    shapes["run_launcher_update"] = one_of({null});
    shapes["save_report"] = one_of({text});
    shapes["save_state"] = one_of({null});
    shapes["set_dlc_keys"] = install_info;
    shapes["set_game_cheat"] = one_of({null});
    shapes["set_game_full_screen"] = one_of({null});
    shapes["set_mod_enabled"] = one_of({json::array({"big_mod"})});
    shapes["show_report"] = one_of({null});
    shapes["start_build"] = one_of({null});
    shapes["start_screen"] = one_of({text, null});
    shapes["test_paths"] = one_of({text, null});
    shapes["uninstall"] = one_of({null});
    shapes["uninstall_info"] = one_of({to_json(UninstallInfo{1, 2, 3, 4, true})});
    return shapes;
}

// Two-space indentation plus a final newline is the exact committed text, so changing either one
// rewrites the whole file.
std::string shapes_text() { return reply_shapes().dump(2) + "\n"; }

// A table command with no entry and an entry with no table command both make the sets differ. Each
// entry must also hold at least one reply.
TEST(ReplyShapes, EveryCommandOfThePageHasItsReplies) {
    std::set<std::string> table, sampled;
    for (const auto& command : command_table())
        if (command.name != "test_emit") table.emplace(command.name);  // a test build's own seam
    const json shapes = reply_shapes();
    for (const auto& [name, replies] : shapes.items()) {
        sampled.insert(name);
        EXPECT_FALSE(replies.empty()) << name;
    }
    EXPECT_EQ(sampled, table);
}

TEST(ReplyShapes, TheCommittedFileIsTheSerialisersOwn) {
    const auto want = shapes_text();
    // Only the exact value "1" turns on writing; "true" or " 1" do not. After the write, the
    // comparison below runs on the fresh file.
    if (const char* write = std::getenv("ORVEX_WRITE_REPLY_SHAPES"); write && std::string(write) == "1") {
        // Binary mode writes "\n" unchanged on every platform, so the bytes match the string
        // compared below.
        std::ofstream(shapes_file, std::ios::binary | std::ios::trunc) << want;
    }
    const auto committed = read_file(shapes_file);
    // A file that cannot be read stops the test here, before the comparison.
    ASSERT_TRUE(committed) << shapes_file;
    EXPECT_EQ(*committed, want) << "run this test with ORVEX_WRITE_REPLY_SHAPES=1 to rewrite " << shapes_file;
}

}  // namespace
}  // namespace orvex
