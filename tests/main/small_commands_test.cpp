/*
 * Tests the small launcher commands: the two environment switches, the version text, the licences
 * folder and the fixed links. Every command that opens something takes an Opener callback.
 * FakeOpener supplies one that records each target, or returns a set error, so nothing is actually
 * opened. The tests then check both each command's answer and the list of targets recorded.
 */
#include "main/small_commands.h"

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace orvex {
namespace {

using testing::ScopedEnv;

// Records what would have been opened; fails when told to.
struct FakeOpener {
    std::vector<std::string> opened;
    std::optional<std::string> error;
    // Each call hands out a new lambda bound to this object, so the FakeOpener must outlive it.
    // The error is checked before recording, so a failing open adds nothing to `opened`.
    Opener opener() {
        return [this](const std::string& target) -> Status {
            if (error) return fail(*error);
            opened.push_back(target);
            return {};
        };
    }
};

// Both switches follow the same rule. Unset, empty and non-UTF-8 values give nothing, and any
// other value comes back exactly as set, spaces included.
TEST(SmallCommands, TestSwitches) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> answer;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},  // not UTF-8
        {" check", " check"},
        {"files;install=/tmp/x;base=/a.nsp ", "files;install=/tmp/x;base=/a.nsp "},
    };
    for (const auto& c : cases) {
        ScopedEnv screen("ORVEX_LAUNCHER_SCREEN", c.value);
        ScopedEnv paths("ORVEX_LAUNCHER_PATHS", c.value);
        EXPECT_EQ(start_screen(), c.answer) << c.value.value_or("(unset)");
        EXPECT_EQ(test_paths(), c.answer) << c.value.value_or("(unset)");
    }
}

TEST(SmallCommands, LauncherVersionHasNoLineEnd) { EXPECT_EQ(launcher_version(), "1.6.2"); }

TEST(SmallCommands, LicencesFolder) {
    testing::TempDir dir;
    testing::FakeApp app;
    app.resources = dir.path();
    FakeOpener open;

    // Missing: false, nothing opened, whatever `open` says.
    EXPECT_FALSE(licences_folder(app, true, open.opener()));
    EXPECT_FALSE(licences_folder(app, false, open.opener()));

    // A file named licenses is no folder.
    testing::write_file(dir / "builder/licenses", "x");
    // A plain file at builder/licenses counts as missing, and the opener is not called.
    EXPECT_FALSE(licences_folder(app, true, open.opener()));
    EXPECT_TRUE(open.opened.empty());

    std::filesystem::remove(dir / "builder/licenses");
    std::filesystem::create_directories(dir / "builder/licenses");
    // With the folder present, passing false answers true without calling the opener; only true
    // opens it.
    EXPECT_TRUE(licences_folder(app, false, open.opener()));
    EXPECT_TRUE(open.opened.empty());
    EXPECT_TRUE(licences_folder(app, true, open.opener()));
    EXPECT_EQ(open.opened, (std::vector<std::string>{(dir / "builder/licenses").string()}));

    // An opener that cannot start changes nothing of the answer.
    open.error = "No such file or directory (os error 2)";
    EXPECT_TRUE(licences_folder(app, true, open.opener()));

    // With no resources path the folder is not found, even though it still exists on disk.
    app.resources.clear();
    EXPECT_FALSE(licences_folder(app, true, open.opener()));
}

TEST(SmallCommands, Links) {
    FakeOpener open;
    // "issues", "coffee" and "project" each open a fixed address built from compile-time bases.
    // The link "project" and open_project_page open the same address.
    EXPECT_TRUE(open_link("issues", open.opener()).ok());
    EXPECT_TRUE(open_link("coffee", open.opener()).ok());
    EXPECT_TRUE(open_link("project", open.opener()).ok());
    EXPECT_TRUE(open_project_page(open.opener()).ok());
    const std::string project = std::string(ORVEX_RELEASE_WEB_BASE) + "/Quennel/ORVEXRecomp";
    EXPECT_EQ(open.opened, (std::vector<std::string>{project + "/issues",
                                                     std::string(ORVEX_DONATION_WEB_BASE) + "/quennel", project,
                                                     project}));

    // Names must match exactly, so case changes, padding and the empty string all fail with
    // "unknown link". The opener is not called for them, so the count stays at 4.
    for (const char* which : {"Issues", "issues ", " project", "", "COFFEE", "other"}) {
        Status status = open_link(which, open.opener());
        ASSERT_FALSE(status.ok()) << which;
        EXPECT_EQ(status.error(), "unknown link") << which;
    }
    EXPECT_EQ(open.opened.size(), 4u);

    open.error = "No such file or directory (os error 2)";
    // An opener failure comes back as the command's error text, word for word.
    EXPECT_EQ(open_link("issues", open.opener()).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(open_project_page(open.opener()).error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvex
