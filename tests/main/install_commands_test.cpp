// The install-folder commands through the launcher's command table: arguments,
// the kind of each command and the shape of its reply.
#include "main/dispatcher.h"

#include "common/json_text.h"
#include "common/unique_fd.h"
#include "ready/state_files.h"
#include "support/fake_app.h"
#include "support/held_build_lock.h"
#include "support/odd_entries.h"
#include "support/python_zip.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/test_build.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds the one-line release.toml text for a version; manifest("1.7.0") gives version = "1.7.0"
// followed by a newline.
std::string manifest(const std::string& version) { return "version = \"" + version + "\"\n"; }

// The names in a folder, or every file below it with its path inside it.
std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> names;
    // Only direct children, by file name; nothing below them is listed.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}
std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder));
    return names;
}
std::set<std::string> names_of(const Entries& entries) {
    std::set<std::string> names;
    // The texts are dropped; comparisons are by name only.
    for (const auto& [name, text] : entries) names.insert(name);
    return names;
}

struct Answer {
    bool resolved = false;
    std::string text;
};

class InstallCommands : public ::testing::Test {
protected:
    testing::FakeApp app;
    Runtime runtime;
    TempDir dir;
    // root and install are computed from dir, which must stay declared above them because members
    // are initialised in declaration order.
    const fs::path root = dir / "install";
    const std::string install = root.string();
    // The state file and XDG_DATA_HOME point inside the test's temporary folder, and APPDIR is
    // unset for the test.
    ScopedEnv state_env{"ORVEX_LAUNCHER_STATE", (dir / "state/launcher.json").string()};
    ScopedEnv data_env{"XDG_DATA_HOME", (dir / "data").string()};
    ScopedEnv appdir_env{"APPDIR", std::nullopt};

    void TearDown() override { EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(10))); }

    // Dispatches without waiting and returns the future, so a test can keep one command running
    // while it issues others. The responder owns the promise through a shared_ptr, so the answer
    // can arrive after the local invocation is gone.
    std::future<Answer> start(const std::string& name, const json& payload) {
        auto answer = std::make_shared<std::promise<Answer>>();
        auto answered = answer->get_future();
        Invocation invocation{name, Payload{false, payload, {}}, nullptr};
        invocation.responder = std::make_shared<Responder>(
            [answer](bool resolved, std::string text) { answer->set_value({resolved, std::move(text)}); });
        EXPECT_TRUE(dispatch(command_table(), invocation, app, runtime)) << name;
        // Only the local handle is dropped here; the reply still reaches the future through the
        // promise captured by the responder.
        invocation.responder.reset();
        return answered;
    }

    // Blocks until the command has answered.
    Answer call(const std::string& name, const json& payload) { return start(name, payload).get(); }

    json state_json() const {
        // An all-empty State is turned into plain json by round-tripping it through compact_json
        // and parse; only install is then set, to the test's folder.
        json state = json::parse(compact_json(to_json(State::all_empty())));
        state["install"] = install;
        return state;
    }
};

TEST_F(InstallCommands, LocateWithAScriptedFolderChoice) {
    // The chosen folder is work/build inside the install, yet both locate commands are expected to
    // answer the install folder above it and offer the originals.
    write_file(root / "work/build/orvex", "x");
    app.folder_choice = install + "/work/build";
    for (const char* name : {"locate_installed_game", "locate_game"}) {
        const Answer located = call(name, json::object());
        ASSERT_TRUE(located.resolved) << located.text;
        EXPECT_EQ(json::parse(located.text)["install"], install);
        EXPECT_EQ(json::parse(located.text)["originalsOffered"], true);
    }
    // Each of the two locate calls opens one folder window on the fake app.
    EXPECT_EQ(app.window_calls().size(), 2u);

    app.folder_choice.reset();
    // With no folder choice scripted, locate_installed_game refuses and its install argument is
    // ignored. locate_game given an explicit path resolves, and a number as path is rejected
    // naming path.
    EXPECT_EQ(call("locate_installed_game", {{"install", "ignored"}}).text, R"("No folder chosen.")");
    EXPECT_EQ(call("locate_game", {{"path", install}}).resolved, true);
    const Answer wrong = call("locate_game", {{"path", 7}});
    EXPECT_FALSE(wrong.resolved);
    EXPECT_NE(wrong.text.find("`path`"), std::string::npos);
}

TEST_F(InstallCommands, OriginalsAndSpace) {
    write_file(dir / "dump/base.nsp", "12345");
    json state = state_json();
    state["mode"] = "files";
    state["paths"] = {{"base", (dir / "dump/base.nsp").string()}};
    // base.nsp holds the five bytes "12345", so originals lists it with size 5, and
    // delete_originals answers 5 bytes freed and removes the file.
    EXPECT_EQ(call("originals", {{"state", state}}).text,
              R"([{"path":")" + (dir / "dump/base.nsp").string() + R"(","size":5}])");
    EXPECT_EQ(call("delete_originals", {{"state", state}}).text, "5");
    EXPECT_FALSE(fs::exists(dir / "dump/base.nsp"));
    EXPECT_FALSE(call("originals", {{"state", 1}}).resolved);

    write_file(root / "work/deps/x", "123");
    // work/deps/x holds three bytes: the call with extra answers 3, the following call without it
    // answers 0, and extracted_files answers false.
    EXPECT_EQ(call("free_space", {{"install", install}, {"extra", true}}).text, "3");
    EXPECT_EQ(call("free_space", {{"install", install}}).text, "0");
    EXPECT_EQ(call("extracted_files", {{"install", install}}).text, "false");
}

// A link at any piece on the way to a reclaimable folder (install/work a link to
// another folder, say) leaves that folder alone: nothing outside is removed or counted.
TEST_F(InstallCommands, FreeSpaceGoesThroughNoLinkBelowTheInstallFolder) {
    const fs::path outside = dir / "outside";
    // Six reclaimable folders, each given a one-byte file both under root and in the same layout
    // outside.
    const char* folders[] = {"work/recomp", "work/build/obj", "work/deps", "work/shaders/asm", "work/nca",
                             "builder/toolchain"};
    struct Case { const char* link; size_t kept; };
    // kept is the number of folders cut off by the link. Linking work hides the five work folders,
    // so 6 - 5 = 1 is answered; linking work/build, work/shaders or builder hides one folder each,
    // so 5 is answered.
    const Case cases[] = {{"work", 5}, {"work/build", 1}, {"work/shaders", 1}, {"builder", 1}};
    for (const auto& c : cases) {
        fs::remove_all(root);
        fs::remove_all(outside);
        // One byte in each folder, in the install folder and in the same layout outside.
        for (const char* folder : folders) {
            write_file(root / folder / "x", "1");
            write_file(outside / folder / "x", "1");
        }
        // The real piece of the path is replaced by a link to the matching folder outside.
        fs::remove_all(root / c.link);
        fs::create_directory_symlink(outside / c.link, root / c.link);
        EXPECT_EQ(call("free_space", {{"install", install}}).text, std::to_string(std::size(folders) - c.kept)) << c.link;
        // Every outside byte must survive, and the link must still be a link rather than something
        // removed or replaced.
        for (const char* folder : folders) EXPECT_TRUE(fs::exists(outside / folder / "x")) << c.link << ": " << folder;
        EXPECT_TRUE(fs::is_symlink(root / c.link)) << c.link;
    }
}

// The game-code store below a link (install/builder or install/builder/game) is
// never unpacked into, replaced or cleaned: the install answers the system's text.
TEST_F(InstallCommands, NoGameCodeInstalledThroughALinkBelowTheInstallFolder) {
    const fs::path outside = dir / "outside";
    write_file(dir / "code/release.toml", "version = \"1.4.0\"\n");
    for (const char* link : {"builder", "builder/game"}) {
        fs::remove_all(root);
        fs::remove_all(outside);
        // Outside, the store already holds a version folder, an unpack folder and a copy folder,
        // each with a marker file that must stay untouched.
        write_file(outside / "builder/game/1.4.0/mine.txt", "mine");
        write_file(outside / "builder/game/file.unpack/mine.txt", "mine");
        write_file(outside / "builder/game/1.4.0.copy/mine.txt", "mine");
        // The link's parent is created first so the link can be made at either depth.
        fs::create_directories((root / link).parent_path());
        fs::create_directory_symlink(outside / link, root / link);
        const Answer answer = call("install_game_file", {{"install", install}, {"path", (dir / "code").string()}});
        EXPECT_FALSE(answer.resolved) << link;
        // The refusal is the operating system's own error text, passed through as a JSON string.
        EXPECT_EQ(answer.text, json("Too many levels of symbolic links (os error 40)").dump()) << link;
        for (const char* entry : {"1.4.0", "file.unpack", "1.4.0.copy"})
            EXPECT_EQ(testing::read_file(outside / "builder/game" / entry / "mine.txt"), "mine") << link << ": " << entry;
        EXPECT_FALSE(fs::exists(outside / "builder/game/1.4.0/release.toml")) << link;
    }
    // With the link gone, the same install succeeds and answers its version.
    fs::remove_all(root);
    EXPECT_EQ(call("install_game_file", {{"install", install}, {"path", (dir / "code").string()}}).text, R"("1.4.0")");
}

// While one game-code install works in an install folder's store, a second
// install or a download there (under any spelling of the folder) is refused; the
// first is left to finish, and each version folder holds exactly its own zip.
TEST_F(InstallCommands, OneGameCodeInstallAtATimePerInstallFolder) {
    // The download refused beside the install comes from a local release server.
    ORVEX_NEEDS_TEST_BUILD("the release service's address set to a local server");
    // older carries 200 tool files and newer carries 3, so any mix of the two inside one version
    // folder would show up in files_below.
    Entries older{{"release.toml", manifest("1.7.0")}}, newer{{"release.toml", manifest("1.8.0")}};
    for (int i = 0; i < 200; ++i) older.emplace_back("tools/old" + std::to_string(i) + ".py", "old");
    for (int i = 0; i < 3; ++i) newer.emplace_back("tools/new" + std::to_string(i) + ".py", "new");
    testing::write_zip_with_python(dir / "1.7.0.zip", older);
    testing::write_zip_with_python(dir / "1.8.0.zip", newer);
    fs::create_directories(root);
    // same install is a link to root: a second spelling of the same install folder.
    fs::create_directory_symlink(root, dir / "same install");
    // The first look at the free space (df) waits behind a gate that the test
    // opens; every later one answers at once.
    const fs::path gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // mkdir succeeds only for the first caller, so only the first df waits on the gate; every
    // later one prints the header and a large available figure at once.
    testing::write_stand_in(dir / "bin", "df",
                            "if mkdir '" + (dir / "gate.taken").string() + "' 2>/dev/null; then cat '" +
                                gate.string() + "' >/dev/null; fi\nprintf 'Avail\\n1000000000000\\n'");
    testing::PathFirst path(dir / "bin");
    ScopedEnv base("ORVEX_TEST_RELEASE_BASE", "http://127.0.0.1:9");

    auto first = start("install_game_file", {{"install", install}, {"path", (dir / "1.7.0.zip").string()}});
    // This open returns once the first install has reached the gate, mid-install.
    UniqueFd opened(::open(gate.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(opened);
    const std::string busy = json("The game code is already being installed or downloaded into this install "
                                  "folder. Try again when that has finished.").dump();
    // The second install goes through the linked spelling and is still refused with the busy
    // sentence.
    const Answer second =
        call("install_game_file", {{"install", (dir / "same install").string()}, {"path", (dir / "1.8.0.zip").string()}});
    EXPECT_FALSE(second.resolved);
    EXPECT_EQ(second.text, busy);
    const std::string url = "http://127.0.0.1:9/Quennel/ORVEXRecomp/releases/download/v1.8.0/orvexrecomp-game-1.8.0.zip";
    // The download is refused with the same sentence while the first install holds the store.
    EXPECT_EQ(call("download_game_update", {{"install", install}, {"version", "1.8.0"}, {"url", url},
                                            {"sha256", std::string(64, 'a')}, {"notes", ""}}).text, busy);
    // Closing the only write end gives the gated cat end-of-file, so df answers and the first
    // install finishes with 1.7.0.
    opened.reset();
    EXPECT_EQ(first.get().text, R"("1.7.0")");

    EXPECT_EQ(call("install_game_file", {{"install", install}, {"path", (dir / "1.8.0.zip").string()}}).text, R"("1.8.0")");
    // Both version folders exist, and each holds exactly the files of its own zip.
    EXPECT_EQ(entries_of(root / "builder/game"), (std::set<std::string>{"1.7.0", "1.8.0"}));
    EXPECT_EQ(files_below(root / "builder/game/1.7.0"), names_of(older));
    EXPECT_EQ(files_below(root / "builder/game/1.8.0"), names_of(newer));
}

// What an install or download cut short left in the store (a killed launcher, a
// full disk) is cleared away by the next install; installed game code stays.
TEST_F(InstallCommands, TheNextGameCodeInstallClearsLeftOvers) {
    const fs::path store = root / "builder/game";
    // The store holds installed 1.5.0 plus leftovers: copy and unpack folders, an old folder and a
    // partial .zip.part download.
    write_file(store / "1.5.0/release.toml", manifest("1.5.0"));
    for (const char* left : {"1.9.0.copy", "1.9.0.unpack", "file.unpack", "1.5.0.old"})
        write_file(store / left / "release.toml", manifest("1.9.0"));
    write_file(store / "1.9.0.zip.part", "PK");
    write_file(dir / "code/release.toml", manifest("1.4.0"));
    EXPECT_EQ(call("install_game_file", {{"install", install}, {"path", (dir / "code").string()}}).text, R"("1.4.0")");
    // After 1.4.0 is installed only the two version folders remain; every leftover, 1.5.0.old
    // included, is gone.
    EXPECT_EQ(entries_of(store), (std::set<std::string>{"1.4.0", "1.5.0"}));
}

TEST_F(InstallCommands, InstallInfoAndKeys) {
    const Answer info = call("install_info", {{"install", install}});
    ASSERT_TRUE(info.resolved);
    // With nothing installed, the info starts with an empty version, zero DLC and an empty DLC
    // list.
    EXPECT_TRUE(info.text.starts_with(R"({"version":"","dlc":0,"dlcList":[],)")) << info.text;

    write_file(dir / "keys/prod.keys", "k");
    write_file(root / "config.toml", "[tools]\n");
    const json keys = {{"install", install}, {"path", (dir / "keys/prod.keys").string()}};
    // The one-byte prod.keys cannot unpack the pack, so the call refuses, although config.toml
    // records keys_dir all the same.
    EXPECT_EQ(call("set_dlc_keys", keys).text, R"("Couldn't unpack the Quorlin Upgrade Pack with that prod.keys file.")");
    EXPECT_NE(testing::read_file(root / "config.toml").find("keys_dir"), std::string::npos);  // recorded all the same
    // Once data/dlc-romfs/100 exists, the same keys resolve and the answer is an object ending
    // with playSecs 0.
    fs::create_directories(root / "data/dlc-romfs/100");
    const Answer answered = call("set_dlc_keys", keys);
    ASSERT_TRUE(answered.resolved) << answered.text;
    EXPECT_TRUE(answered.text.ends_with(R"("playSecs":0})")) << answered.text;
    EXPECT_EQ(call("set_dlc_keys", {{"install", install}, {"path", dir.text()}}).text,
              R"("No prod.keys found in that folder.")");
    // A folder with no prod.keys in it is refused with its own sentence, and a missing path
    // argument is rejected.
    EXPECT_FALSE(call("set_dlc_keys", {{"install", install}}).resolved);
}

TEST_F(InstallCommands, FoldersAndShots) {
    const fs::path bin = dir / "bin";
    testing::write_stand_in(bin, "xdg-open", "");
    testing::PathFirst path(bin);
    // Opening logs creates the logs folder first.
    EXPECT_EQ(call("open_folder", {{"install", install}, {"which", "logs"}, {"saves", "install"}}).text, "null");
    EXPECT_TRUE(fs::is_directory(root / "logs"));
    // which is compared case-sensitively, so Logs is an unknown folder; a call without saves is
    // rejected as a bad argument.
    EXPECT_EQ(call("open_folder", {{"install", install}, {"which", "Logs"}, {"saves", "install"}}).text,
              R"("unknown folder")");
    EXPECT_FALSE(call("open_folder", {{"install", install}, {"which", "logs"}}).resolved);
    write_file(root / "screenshots/a.png", "p");
    // open_shot accepts only a file under the install's screenshots folder.
    EXPECT_EQ(call("open_shot", {{"install", install}, {"path", install + "/screenshots/a.png"}}).text, "null");
    EXPECT_EQ(call("open_shot", {{"install", install}, {"path", install + "/a.png"}}).text, R"("not a screenshot")");
}

// An install text that is not absolute is refused before anything is made: the
// opener would take it for an address or an option.
TEST_F(InstallCommands, OpenFolderOpensFullPathsOnly) {
    const fs::path bin = dir / "bin";
    testing::write_stand_in(bin, "xdg-open", "");
    testing::PathFirst path(bin);
    const fs::path work = dir / "working";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // The working folder is an empty one, so a relative path acted on by any command would leave
    // something there; fs::is_empty(work) checks this at the end.
    fs::current_path(work);
    // refused is the path the refusal names: install joined with the folder for which. An empty
    // install leaves only the relative part, save becomes save and dlc becomes data/dlc.
    struct Case { const char* install; const char* which; const char* saves; std::string refused; };
    const Case cases[] = {
        {"https://example.invalid/p8", "logs", "install", "https://example.invalid/p8/logs"},
        {"mailto:someone@example.invalid", "install", "install", "mailto:someone@example.invalid"},
        {"file:///etc", "reports", "install", "file:///etc/reports"},
        {"-x", "logs", "install", "-x/logs"},
        {"--help", "install", "install", "--help"},
        {"relative/folder", "mods", "install", "relative/folder/mods"},
        {"", "save", "install", "save"},
        {"", "dlc", "install", "data/dlc"},
    };
    std::vector<Answer> answers;
    for (const auto& c : cases) answers.push_back(call("open_folder", {{"install", c.install}, {"which", c.which}, {"saves", c.saves}}));
    fs::current_path(before);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(answers[i].resolved) << cases[i].install;
        EXPECT_EQ(answers[i].text, json(cases[i].refused + " isn't a full folder path, so it can't be opened.").dump());
    }
    EXPECT_TRUE(fs::is_empty(work));

    // The opener is not waited for: its record appears when it has run.
    EXPECT_EQ(call("open_folder", {{"install", install}, {"which", "install"}, {"saves", "install"}}).text, "null");
    for (int i = 0; i < 500 && testing::stand_in_args(bin, "xdg-open").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The opener was given the install folder itself, as one argument line.
    EXPECT_EQ(testing::stand_in_args(bin, "xdg-open"), install + "\n");
}

// U+0000 would cut a path where the system reads it: every command that takes a
// path refuses such a text before its body runs.
TEST_F(InstallCommands, ATextHoldingNulIsRefusedBeforeAnyBody) {
    const fs::path bin = dir / "bin";
    testing::write_stand_in(bin, "xdg-open", "");
    testing::PathFirst path(bin);
    write_file(root / "screenshots/notes", "not a picture");
    write_file(root / "config.toml", "# Written by the ORVEX Recomp launcher\n");
    write_file(root / "work/deps/x", "123");
    write_file(dir / "dump/base.nsp", "12345");
    // The length is given explicitly because std::string("\0") would stop at the NUL and be empty.
    const std::string nul("\0", 1);
    // Read up to the NUL, cut names the install folder itself, followed by a different path.
    const std::string cut = install + nul + "/elsewhere";
    json state = state_json();
    // Only base's path carries the NUL here; shortcut_state carries it in install instead.
    state["paths"] = {{"base", (dir / "dump/base.nsp").string() + nul + ".nsp"}};
    json shortcut_state = state_json();
    shortcut_state["install"] = cut;

    struct Case { const char* command; json payload; const char* key; };
    // Each case gives the command, a payload with a NUL in one text, and the argument key the
    // rejection must name; for play the NUL sits inside one element of an array.
    const Case cases[] = {
        {"open_shot", {{"install", install}, {"path", install + "/screenshots/notes" + nul + ".png"}}, "path"},
        {"open_folder", {{"install", cut}, {"which", "install"}, {"saves", "install"}}, "install"},
        {"open_folder", {{"install", install}, {"which", "logs"}, {"saves", "install" + nul}}, "saves"},
        {"free_space", {{"install", cut}}, "install"},
        {"extracted_files", {{"install", cut}}, "install"},
        {"install_info", {{"install", cut}}, "install"},
        {"delete_originals", {{"state", state}}, "state"},
        {"originals", {{"state", state}}, "state"},
        {"set_dlc_keys", {{"install", install}, {"path", (dir / "keys/prod.keys").string() + nul}}, "path"},
        {"locate_installed_game", {{"path", install + nul}}, "path"},
        {"move_install_folder", {{"install", dir.text() + "/C:\\Games" + nul}}, "install"},
        {"install_slash_fix", {{"install", dir.text() + "/C:\\Games" + nul}}, "install"},
        {"move_saves", {{"install", install}, {"to", "appdata" + nul}}, "to"},
        {"make_shortcuts", {{"state", shortcut_state}}, "state"},
        {"disk_space", {{"path", install + nul}}, "path"},
        {"install_game_file", {{"install", install}, {"path", (dir / "code.zip").string() + nul}}, "path"},
        {"uninstall", {{"install", cut}, {"saves", "install"}, {"keepSaves", false}, {"keepShots", false},
                       {"keepMods", false}, {"launcher", false}}, "install"},
        {"play", {{"install", install}, {"disabledMods", {"a", "b" + nul}}}, "disabledMods"},
    };
    for (const auto& c : cases) {
        const Answer answer = call(c.command, c.payload);
        EXPECT_FALSE(answer.resolved) << c.command;
        EXPECT_EQ(answer.text, json("invalid argument `" + std::string(c.key) + "` for command `" + c.command +
                                    "`: a text holds the character U+0000")
                                   .dump());
    }
    // No opener ran, the original, the deps file and the config survive, and neither logs nor the
    // data folder was made.
    EXPECT_EQ(testing::stand_in_args(bin, "xdg-open"), "");
    EXPECT_TRUE(fs::exists(dir / "dump/base.nsp"));
    EXPECT_TRUE(fs::exists(root / "work/deps/x"));
    EXPECT_TRUE(fs::exists(root / "config.toml"));
    EXPECT_FALSE(fs::exists(root / "logs"));
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(InstallCommands, MovingTheInstallFolderWaitsForTheBuild) {
    // A single folder name containing backslashes, as written in Windows form.
    const std::string old_text = dir.text() + "/C:\\Games\\Recomp";
    write_file(old_text + "/work/build/orvex", "x");
    app.shared_running->running = true;
    // While the running flag is set the move is refused and the built game stays in place.
    EXPECT_EQ(call("move_install_folder", {{"install", old_text}}).text,
              R"("A build is running. Move the install folder when it has finished.")");
    EXPECT_TRUE(fs::exists(old_text + "/work/build/orvex"));
    app.shared_running->running = false;
    // Once the flag is cleared, the move answers the new path, with the backslashes turned into
    // nested folders.
    EXPECT_EQ(call("move_install_folder", {{"install", old_text}}).text, json(dir.text() + "/C:/Games/Recomp").dump());
}

TEST_F(InstallCommands, SlashFixOnAFolderNamedWithBackslashes) {
    const std::string old_text = dir.text() + "/C:\\Games\\Recomp";
    const std::string new_text = dir.text() + "/C:/Games/Recomp";
    write_file(old_text + "/work/build/orvex", "x");
    State state = State::all_empty();
    state.install = old_text;
    ASSERT_TRUE(save_state(state));

    // The slash fix answers the new path for the backslash name and null for a name that already
    // uses slashes.
    EXPECT_EQ(call("install_slash_fix", {{"install", old_text}}).text, json(new_text).dump());
    EXPECT_EQ(call("install_slash_fix", {{"install", new_text}}).text, "null");
    EXPECT_EQ(call("move_install_folder", {{"install", old_text}}).text, json(new_text).dump());
    EXPECT_TRUE(fs::exists(new_text + "/work/build/orvex"));
    // After the move, the saved state names the new folder.
    EXPECT_EQ(read_state_file()->install, new_text);
    EXPECT_FALSE(call("move_install_folder", json::object()).resolved);
}

// The processes of a build whose launcher has gone may still work in the folder:
// while any process holds its build lock, neither the uninstall nor the move of
// the folder touches it, with the sentences given while this launcher builds.
TEST_F(InstallCommands, UninstallAndTheMoveWaitForAnyProcessHoldingTheBuildLock) {
    const std::string old_text = dir.text() + "/C:\\Games\\Recomp";
    const std::string new_text = dir.text() + "/C:/Games/Recomp";
    for (const std::string& folder : {install, old_text}) {
        write_file(folder + "/config.toml", "# Written by the ORVEX Recomp launcher\n");
        write_file(folder + "/work/build/orvex", "x");
    }
    // No game runs here (other tests on this machine may run a stand-in game), and
    // the shortcuts are looked for in the test's own folders.
    testing::write_stand_in(dir / "bin", "pgrep", "exit 1");
    testing::write_stand_in(dir / "bin", "xdg-user-dir", "echo \"$HOME/Desktop\"");
    testing::PathFirst path(dir / "bin");
    ScopedEnv home("HOME", (dir / "home").string());
    const json choices = {{"install", install}, {"saves", "install"}, {"keepSaves", false},
                          {"keepShots", false}, {"keepMods", false}, {"launcher", false}};
    {
        // Both folders' build locks are held until the end of this block.
        testing::HeldBuildLock held(root), held_old(old_text);
        const Answer uninstall = call("uninstall", choices);
        EXPECT_FALSE(uninstall.resolved);
        EXPECT_EQ(uninstall.text, json("A build is running. Uninstall when it has finished.").dump());
        const Answer move = call("move_install_folder", {{"install", old_text}});
        EXPECT_FALSE(move.resolved);
        EXPECT_EQ(move.text, json("A build is running. Move the install folder when it has finished.").dump());
        // The config, the built game and work/build.lock all stay regular files in both folders.
        for (const std::string& folder : {install, old_text})
            for (const char* item : {"config.toml", "work/build/orvex", "work/build.lock"})
                EXPECT_TRUE(fs::is_regular_file(folder + "/" + item)) << folder << ": " << item;
        EXPECT_FALSE(fs::exists(new_text));
    }
    // Once it is free, both go ahead.
    EXPECT_EQ(call("move_install_folder", {{"install", old_text}}).text, json(new_text).dump());
    const Answer removed = call("uninstall", choices);
    EXPECT_TRUE(removed.resolved) << removed.text;
    EXPECT_FALSE(fs::exists(root));
}

// The game-code store is its own lock: only a folder of the install folder's own
// serves. Anything else at builder/game is refused with the system's text at once
// (a FIFO there is not waited on), and nothing outside is made or changed.
TEST_F(InstallCommands, OnlyAFolderOfItsOwnServesAsTheGameCodeStore) {
    write_file(dir / "code/release.toml", manifest("1.4.0"));
    const fs::path outside = dir / "outside";
    const fs::path store = root / "builder/game";
    // Each odd entry that should be refused maps to the system text expected for it; odd entries
    // not listed here are skipped.
    const std::map<std::string, std::string> refusals = {
        {"a FIFO", "Not a directory (os error 20)"},
        {"a link to a missing file", "Too many levels of symbolic links (os error 40)"},
        {"a link to a file", "Too many levels of symbolic links (os error 40)"},
    };
    for (const auto& odd : testing::odd_entries()) {
        if (!refusals.contains(odd.what)) continue;  // a folder is the store
        fs::remove_all(root);
        fs::remove_all(outside);
        fs::create_directories(store.parent_path());
        fs::create_directories(outside);
        // The odd entry is made at the store path, with anything it points to made outside.
        odd.make(store, outside);
        const auto before = testing::folder_contents(outside);
        // answered_in_time turns a call that never returns into an empty optional, so a wait on
        // the FIFO fails the test instead of hanging it.
        const auto answer = testing::answered_in_time(
            [&] { return call("install_game_file", {{"install", install}, {"path", (dir / "code").string()}}); }, store);
        ASSERT_TRUE(answer.has_value()) << odd.what << ": install_game_file did not return";
        EXPECT_FALSE(answer->resolved) << odd.what;
        EXPECT_EQ(answer->text, json(refusals.at(odd.what)).dump()) << odd.what;
        EXPECT_EQ(testing::folder_contents(outside), before) << odd.what;
        // Nothing besides game appears under builder.
        EXPECT_EQ(entries_of(root / "builder"), std::set<std::string>{"game"}) << odd.what;
    }
}

// A FIFO where the built game should be: the test whether the game runs does not
// wait on it, so play and the move of the folder answer.
TEST_F(InstallCommands, AFifoWhereTheGameShouldBeIsNotWaitedOn) {
    const std::string old_text = dir.text() + "/C:\\Games\\Recomp";
    const fs::path game = old_text + "/work/build/orvex";
    fs::create_directories(game.parent_path());
    ASSERT_EQ(::mkfifo(game.c_str(), 0600), 0);
    // play does not wait on the FIFO; it refuses, with a reply that starts with "couldn't start
    // the game".
    const auto played = testing::answered_in_time([&] { return call("play", {{"install", old_text}}); }, game);
    ASSERT_TRUE(played.has_value()) << "play did not return";
    EXPECT_FALSE(played->resolved);
    EXPECT_TRUE(played->text.starts_with(R"("couldn't start the game ()")) << played->text;
    const auto moved = testing::answered_in_time([&] { return call("move_install_folder", {{"install", old_text}}); }, game);
    ASSERT_TRUE(moved.has_value()) << "move_install_folder did not return";
    // The move also answers, renaming the backslash folder to its slash form.
    EXPECT_EQ(moved->text, json(dir.text() + "/C:/Games/Recomp").dump());
}

// A FIFO without a writer would block the reading thread for ever, a link to
// /dev/zero would fill its memory: either is left unread, as a file that cannot be read.
TEST_F(InstallCommands, AFifoOrADeviceWhereAFileShouldBeIsNotRead) {
    // Makes either a FIFO or a link to /dev/zero at the path, creating its parent first.
    const auto make_special = [](const fs::path& path, bool fifo) {
        fs::create_directories(path.parent_path());
        if (fifo) ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        else fs::create_symlink("/dev/zero", path);
    };
    // Either kind of special entry counts: a FIFO or a link.
    const auto is_special = [](const fs::path& path) { return fs::is_fifo(path) || fs::is_symlink(path); };
    // Other tests on this machine may run a stand-in game: no game runs here.
    testing::write_stand_in(dir / "bin", "pgrep", "exit 1");
    testing::PathFirst path(dir / "bin");
    for (const bool fifo : {true, false}) {
        const char* kind = fifo ? "a FIFO" : "a link to /dev/zero";
        const std::string folder = dir.text() + (fifo ? "/fifo" : "/zero");
        const std::string old_text = folder + "/C:\\Games\\Recomp";
        const std::string new_text = folder + "/C:/Games/Recomp";
        write_file(old_text + "/work/build/orvex", "x");
        // The state file and the install's config.toml are both replaced by the special entry.
        fs::remove(dir / "state/launcher.json");
        make_special(dir / "state/launcher.json", fifo);
        make_special(old_text + "/config.toml", fifo);
        // The move still succeeds, and both special entries are left as they are, the config
        // moving with the folder.
        EXPECT_EQ(call("move_install_folder", {{"install", old_text}}).text, json(new_text).dump()) << kind;
        EXPECT_TRUE(fs::exists(new_text + "/work/build/orvex")) << kind;
        EXPECT_TRUE(is_special(dir / "state/launcher.json")) << kind;
        EXPECT_TRUE(is_special(new_text + "/config.toml")) << kind;

        const json choices = {{"install", new_text}, {"saves", "install"}, {"keepSaves", false},
                              {"keepShots", false}, {"keepMods", false}, {"launcher", false}};
        // Without a config.toml it can read, the folder is refused as not one this launcher made,
        // and the built game stays.
        EXPECT_EQ(call("uninstall", choices).text,
                  json(new_text + " doesn't look like a game folder this launcher made.").dump())
            << kind;
        EXPECT_TRUE(fs::exists(new_text + "/work/build/orvex")) << kind;
    }
}

}  // namespace
}  // namespace orvex
