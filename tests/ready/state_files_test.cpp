/*
 * Tests how the launcher locates, writes and reads back its two JSON files: launcher.json, which
 * holds a State, and play.json, which holds the play record of one install. The StateFiles fixture
 * points XDG_DATA_HOME and HOME into a fresh temporary folder and unsets ORVEX_LAUNCHER_STATE, so
 * each test starts with no files. data_dir, state_file_path and play_file_path read the
 * environment on every call. A ScopedEnv set inside a test therefore redirects every later
 * save_state, read_state_file, set_mod_enabled, save_played and load_played call until it goes out
 * of scope.
 */
#include "ready/state_files.h"

#include "common/json_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Every test gets its own data folder (XDG_DATA_HOME) and no state file override.
class StateFiles : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv xdg{"XDG_DATA_HOME", dir.text() + "/xdg"};
    ScopedEnv home{"HOME", dir.text() + "/home"};
    // Declared after xdg and home, so it is built after them and undone before them; the unset
    // override makes the XDG default the path under test.
    ScopedEnv state_override{"ORVEX_LAUNCHER_STATE", std::nullopt};

    // Where the default state file lands with the fixture's XDG_DATA_HOME; tests that set the
    // override must not find a file here.
    std::string launcher_json() const { return dir.text() + "/xdg/ORVEXRecomp/launcher.json"; }

    // Fills the string fields and the single paths entry and leaves every flag false, which is why
    // the expected pretty text below lists each boolean as false.
    static State sample_state() {
        State state = State::all_empty();
        state.install = "/games/o4";
        state.mode = "files";
        state.paths = {{"base", "/d/b.nsp"}};
        state.saves = "appdata";
        state.onPlay = "keep";
        state.icon = "/games/o4/work/icon/icon.png";
        return state;
    }
};

TEST(DataDir, FromTheEnvironment) {
    struct Case { std::optional<std::string> xdg, home; const char* dir; };
    // XDG_DATA_HOME is used only when it is absolute, with a trailing slash dropped. Otherwise the
    // folder is HOME plus .local/share, where an unset, empty or \xff-holding HOME leaves a
    // relative path and a relative HOME is kept as given.
    const Case cases[] = {
        {std::nullopt, "/h", "/h/.local/share/ORVEXRecomp"},
        {"/xdg", "/h", "/xdg/ORVEXRecomp"},
        {"/xdg/", "/h", "/xdg/ORVEXRecomp"},
        {"xdg", "/h", "/h/.local/share/ORVEXRecomp"},
        {"", "/h/", "/h/.local/share/ORVEXRecomp"},
        {"/x\xff", "/h", "/h/.local/share/ORVEXRecomp"},
        {std::nullopt, std::nullopt, ".local/share/ORVEXRecomp"},
        {std::nullopt, "", ".local/share/ORVEXRecomp"},
        {std::nullopt, "rel", "rel/.local/share/ORVEXRecomp"},
        {std::nullopt, "/h\xff", ".local/share/ORVEXRecomp"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(data_dir(), c.dir) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

TEST(StatePaths, FromTheOverride) {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    struct Case { std::optional<std::string> state; const char* state_path; const char* play_path; };
    // The override is used verbatim as the state path, spaces and dot pieces included. play.json
    // goes in its lexical parent: "a/b/" gives "a/play.json" and "/" gives "/play.json". A
    // \xff-holding override falls back to the data folder.
    const Case cases[] = {
        {std::nullopt, "/xdg/ORVEXRecomp/launcher.json", "/xdg/ORVEXRecomp/play.json"},
        {"/tmp/s/mine.json", "/tmp/s/mine.json", "/tmp/s/play.json"},
        {" mine.json ", " mine.json ", "play.json"},
        {"a/b/", "a/b/", "a/play.json"},
        {"", "", "play.json"},
        {"/", "/", "/play.json"},
        {"a/..", "a/..", "a/../play.json"},
        {"/s\xff/x.json", "/xdg/ORVEXRecomp/launcher.json", "/xdg/ORVEXRecomp/play.json"},
    };
    for (const auto& c : cases) {
        ScopedEnv state("ORVEX_LAUNCHER_STATE", c.state);
        EXPECT_EQ(state_file_path(), c.state_path) << c.state.value_or("(unset)");
        EXPECT_EQ(play_file_path(), c.play_path) << c.state.value_or("(unset)");
    }
}

TEST_F(StateFiles, SaveWritesThePrettyFileAndReadsItBack) {
    EXPECT_EQ(read_state_file(), std::nullopt);
    State state = sample_state();
    ASSERT_TRUE(save_state(state));
    // The exact bytes matter: two-space indent, fixed key order, disabledMods as an empty array,
    // and no trailing newline.
    EXPECT_EQ(read_file(launcher_json()),
              "{\n  \"install\": \"/games/o4\",\n  \"mode\": \"files\",\n  \"paths\": {\n    \"base\": \"/d/b.nsp\"\n"
              "  },\n  \"saves\": \"appdata\",\n  \"fsr\": false,\n  \"dlss\": false,\n  \"freeUp\": false,\n"
              "  \"desktop\": false,\n  \"startMenu\": false,\n  \"originalsOffered\": false,\n  \"onPlay\": \"keep\",\n"
              "  \"mods\": false,\n  \"showLog\": false,\n  \"controlsHint\": false,\n  \"cheats\": false,\n"
              "  \"straightToGame\": false,\n  \"disabledMods\": [],\n"
              "  \"icon\": \"/games/o4/work/icon/icon.png\"\n}");
    EXPECT_EQ(read_state_file(), state);

    // A second save replaces the whole file and leaves nothing else in the folder.
    state.install = "/other";
    // Clearing paths checks that a save drops keys the new state lacks rather than merging with
    // the old file.
    state.paths.clear();
    ASSERT_TRUE(save_state(state));
    EXPECT_EQ(read_state_file(), state);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "xdg/ORVEXRecomp")) ++entries;
    // A single entry means the replace left no temporary file behind beside launcher.json.
    EXPECT_EQ(entries, 1u);
}

TEST_F(StateFiles, OverrideMovesBothFiles) {
    const std::string mine = dir.text() + "/s/t/mine.json";
    ScopedEnv state("ORVEX_LAUNCHER_STATE", mine);
    ASSERT_TRUE(save_state(sample_state()));
    EXPECT_TRUE(fs::is_regular_file(mine));
    // With the override set, nothing may appear at the default location.
    EXPECT_FALSE(fs::exists(launcher_json()));
    EXPECT_EQ(read_state_file(), sample_state());
    save_played(Played{"/games/o4", 10, 20});
    // play.json follows the override's folder, not the data folder.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "s/t/play.json"));
    EXPECT_EQ(load_played("/games/o4"), (Played{"/games/o4", 10, 20}));
}

TEST_F(StateFiles, FilesThatAreNotOneState) {
    const std::string whole = compact_json(to_json(sample_state()));
    struct Case { std::string text; bool reads; };
    // Unknown keys and surrounding whitespace are accepted. Anything after the closing brace, an
    // empty file, a \xff byte in a value, a state missing fields, or a repeated key makes the file
    // unreadable.
    const Case cases[] = {
        {"{\"later\":[1,2]," + whole.substr(1), true},
        {"\n " + whole + " \n", true},
        {whole + "}", false},
        {whole + " {}", false},
        {"", false},
        {"{\"install\":\"/g\xff\"," + whole.substr(1), false},
        {R"({"install":"/g","mode":"files"})", false},
        {R"({"install":"/g","install":"/g",)" + whole.substr(1), false},
    };
    for (const auto& c : cases) {
        write_file(launcher_json(), c.text);
        EXPECT_EQ(read_state_file().has_value(), c.reads) << c.text;
    }
    fs::remove(launcher_json());
    // A folder at the state path reads as no state rather than as an error.
    fs::create_directories(launcher_json());
    EXPECT_EQ(read_state_file(), std::nullopt);
}

TEST_F(StateFiles, EmptyOverrideNamesNoFile) {
    ScopedEnv state("ORVEX_LAUNCHER_STATE", "");
    write_file(launcher_json(), compact_json(to_json(sample_state())));
    // An empty override names no file, so the launcher.json written at the default path is not
    // read either.
    EXPECT_EQ(read_state_file(), std::nullopt);
    const auto saved = save_state(sample_state());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "The state file path ORVEX_LAUNCHER_STATE is empty; the settings were not saved.");
    // set_mod_enabled saves through the same path, so it fails the same way.
    EXPECT_FALSE(set_mod_enabled("m", false));
}

TEST_F(StateFiles, WriteFailuresGiveTheSystemsText) {
    write_file(dir.path() / "plain", "x");
    // The error text is the system's message followed by its errno. Creating the folder "plain"
    // fails with 17 because a file already holds that name, and going below it fails with 20.
    const std::pair<std::string, std::string> cases[] = {
        {dir.text() + "/plain/launcher.json", "File exists (os error 17)"},
        {dir.text() + "/plain/deeper/launcher.json", "Not a directory (os error 20)"},
    };
    for (const auto& [path, error] : cases) {
        ScopedEnv state("ORVEX_LAUNCHER_STATE", path);
        const auto saved = save_state(sample_state());
        ASSERT_FALSE(saved) << path;
        EXPECT_EQ(saved.error(), error) << path;
        const auto listed = set_mod_enabled("m", false);
        ASSERT_FALSE(listed) << path;
        EXPECT_EQ(listed.error(), error) << path;
        // save_played returns nothing, so the test only checks that it neither throws nor touches
        // the file named plain.
        save_played(Played{"/i", 1, 2});  // reports nothing
    }
    // No failed write may replace or truncate the file that blocked the folder.
    EXPECT_EQ(read_file(dir.path() / "plain"), "x");

    // A folder where the file should be is left as it was.
    ScopedEnv state("ORVEX_LAUNCHER_STATE", dir.text() + "/taken");
    fs::create_directories(dir.path() / "taken/inside");
    EXPECT_FALSE(save_state(sample_state()));
    // The failed save must not remove or replace the folder with its contents.
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken/inside"));
}

TEST_F(StateFiles, FileModes) {
    // Fixes the umask for the expected modes and restores the old one on scope exit, so later
    // tests do not inherit 022.
    struct Umask {
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } umask_022;
    ASSERT_TRUE(save_state(sample_state()));
    struct stat info;
    ASSERT_EQ(::stat(launcher_json().c_str(), &info), 0);
    // 0666 masked by 022 gives 0644 for the file, and 0777 masked by 022 gives 0755 for the
    // folder.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat((dir.text() + "/xdg/ORVEXRecomp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // An existing file keeps its mode, and a link keeps pointing at the file it names.
    ::chmod(launcher_json().c_str(), 0600);
    ASSERT_TRUE(save_state(sample_state()));
    ASSERT_EQ(::stat(launcher_json().c_str(), &info), 0);
    // A replace copies the existing file's 0600 mode instead of applying the umask again.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string link = dir.text() + "/link.json";
    fs::create_symlink(launcher_json(), link);
    ScopedEnv state("ORVEX_LAUNCHER_STATE", link);
    State changed = sample_state();
    changed.install = "/through/the/link";
    ASSERT_TRUE(save_state(changed));
    // The save writes the file the link names and leaves the link itself in place, so reading
    // through the link sees the change.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_state_file(), changed);
}

TEST_F(StateFiles, PlayRecordBelongsToOneInstall) {
    // With no play.json, load_played returns the asked install with no last-played time and zero
    // seconds.
    EXPECT_EQ(load_played("/g"), (Played{"/g", std::nullopt, 0}));
    save_played(Played{"/g", 1700000000, 3600});
    EXPECT_EQ(read_file(dir.path() / "xdg/ORVEXRecomp/play.json"),
              "{\n  \"install\": \"/g\",\n  \"lastPlayed\": 1700000000,\n  \"seconds\": 3600\n}");
    EXPECT_EQ(load_played("/g"), (Played{"/g", 1700000000, 3600}));
    for (const char* other : {"/G", "/g/", "/g2", ""})
        EXPECT_EQ(load_played(other), (Played{other, std::nullopt, 0})) << other;
    save_played(Played{"/g2", std::nullopt, 5});
    // play.json holds one record, so saving for /g2 drops /g's time.
    EXPECT_EQ(load_played("/g"), (Played{"/g", std::nullopt, 0}));
    EXPECT_EQ(load_played("/g2"), (Played{"/g2", std::nullopt, 5}));
    write_file(dir.path() / "xdg/ORVEXRecomp/play.json", R"({"install":"/g","seconds":12.0})");
    // Seconds written as 12.0 make the record unreadable, and load_played falls back to the empty
    // record.
    EXPECT_EQ(load_played("/g"), (Played{"/g", std::nullopt, 0}));
}

TEST_F(StateFiles, SetModEnabled) {
    using List = std::vector<std::string>;
    struct Case { List before; const char* mod; bool enabled; List after; };
    // Disabling appends the name unless an ASCII case-insensitive match is listed already.
    // Enabling removes every such match and keeps longer names such as Hats2. An empty name is
    // listed like any other.
    const Case cases[] = {
        {{}, "Hats", false, {"Hats"}},
        {{"a", "hats"}, "Hats", false, {"a", "hats"}},
        {{"HATS", "a", "hAts", "Hats2"}, "Hats", true, {"a", "Hats2"}},
        {{"a"}, "Hats", true, {"a"}},
        {{"\xC3\x84x"}, "\xC3\xA4x", false, {"\xC3\x84x", "\xC3\xA4x"}},  // only ASCII letters fold
        {{"a"}, "", false, {"a", ""}},
    };
    for (const auto& c : cases) {
        State state = sample_state();
        state.disabledMods = c.before;
        ASSERT_TRUE(save_state(state));
        const auto listed = set_mod_enabled(c.mod, c.enabled);
        ASSERT_TRUE(listed) << c.mod << ": " << listed.error();
        EXPECT_EQ(*listed, c.after) << c.mod;
        state.disabledMods = c.after;
        // The returned list and the list read back from the file must agree.
        EXPECT_EQ(read_state_file(), state) << c.mod;
    }

    // The file is written again even when the list stays the same.
    write_file(launcher_json(), "{\"unknown\":1," + compact_json(to_json(sample_state())).substr(1));
    ASSERT_TRUE(set_mod_enabled("absent", true));
    // The rewrite is rebuilt from the parsed state, so the unknown key is gone and the text is the
    // pretty form even though no mod changed.
    EXPECT_EQ(read_file(launcher_json()), pretty_json(to_json(sample_state())));
}

TEST_F(StateFiles, SetModEnabledWithoutAState) {
    // nullptr stands for a missing file and the other string for one that does not parse; both
    // cases start from State::all_empty().
    for (const char* broken : {static_cast<const char*>(nullptr), "{not json"}) {
        if (broken) write_file(launcher_json(), broken);
        else fs::remove(launcher_json());
        const auto listed = set_mod_enabled("Hats", false);
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(*listed, std::vector<std::string>{"Hats"});
        State expected = State::all_empty();
        expected.disabledMods = {"Hats"};
        EXPECT_EQ(read_state_file(), expected);
    }
}

// A launcher killed at any moment of a save leaves a whole launcher.json behind.
TEST_F(StateFiles, KilledWhileSavingLeavesAWholeFile) {
    State small = sample_state();
    State large = sample_state();
    // The large state makes each write long enough for a kill to land in the middle of it.
    for (int i = 0; i < 2000; ++i) large.disabledMods.push_back("mod number " + std::to_string(i));
    ASSERT_TRUE(save_state(small));

    // A fixed seed makes the 300 kill delays the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child only ever ends by SIGKILL, so it never returns into gtest or runs its exit
            // handlers.
            for (unsigned i = 0;; ++i) (void)save_state(i % 2 ? large : small);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping the child before reading ensures no writer is still running.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const auto state = read_state_file();
        ASSERT_TRUE(state) << "round " << round;
        // Any torn or mixed write would fail here, whichever of the two states was last renamed
        // in.
        EXPECT_TRUE(*state == small || *state == large) << "round " << round;
    }
    // The next save sweeps away what the killed writers left half written.
    ASSERT_TRUE(save_state(small));
    // Leftover files start with ".launcher.json.tmp-"; none may survive the last save.
    for (const auto& entry : fs::directory_iterator(dir.path() / "xdg/ORVEXRecomp"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".launcher.json.tmp-")) << entry.path();
}

TEST_F(StateFiles, SavedThroughAPathWithDotPieces) {
    // The "new" folder does not exist yet and the path holds a "." piece; both files must still
    // land inside "new".
    ScopedEnv state("ORVEX_LAUNCHER_STATE", dir.text() + "/new/./launcher.json");
    ASSERT_TRUE(save_state(sample_state()));
    EXPECT_EQ(read_state_file(), sample_state());
    save_played(Played{"/g", 1, 2});
    EXPECT_EQ(load_played("/g"), (Played{"/g", 1, 2}));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "new/play.json"));
}

}  // namespace
}  // namespace orvex
