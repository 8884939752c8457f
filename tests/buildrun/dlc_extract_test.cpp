/*
 * Tests pending_addon, which finds an add-on NSP in data/dlc that has no matching folder under
 * data/dlc-romfs, and extract_dlc_only, which runs the extract tool with --dlc-only only when
 * config.toml exists and such an add-on waits.
 */
#include "buildrun/dlc_extract.h"

#include "support/build_setup.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::BuildSetup;
using testing::write_file;

class DlcExtract : public ::testing::Test, protected BuildSetup {};

TEST_F(DlcExtract, PendingAddons) {
    EXPECT_EQ(pending_addon(install, testing::addon_by_name), std::nullopt);  // no data/dlc
    write_file(dir / "install/data/dlc/addon2.nsp", "");
    write_file(dir / "install/data/dlc/other.nsp", "");
    write_file(dir / "install/data/dlc/addon4.zip", "");
    fs::create_directories(dir / "install/data/dlc-romfs/2");
    // addon2 already has its dlc-romfs folder; other.nsp and addon4.zip aren't add-on NSPs.
    EXPECT_EQ(pending_addon(install, testing::addon_by_name), std::nullopt);  // unpacked already, or not add-ons
    write_file(dir / "install/data/dlc/addon3.NSP", "");
    // An uppercase extension still counts.
    EXPECT_EQ(pending_addon(install, testing::addon_by_name), (dir / "install/data/dlc/addon3.NSP").string());
}

TEST_F(DlcExtract, RunsTheToolOnlyWithConfigAndAPendingAddon) {
    write_file(dir / "install/data/dlc/addon3.nsp", "");
    extract_dlc_only(app, install, testing::addon_by_name);
    EXPECT_TRUE(testing::stand_in_runs(install).empty());  // no config.toml yet

    write_file(dir / "install/config.toml", "[tools]\n");
    extract_dlc_only(app, install, testing::addon_by_name);
    const auto runs = testing::stand_in_runs(install);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["module"], "extract");
    EXPECT_EQ(runs[0]["argv"], nlohmann::json({runs[0]["argv"][0], "--dlc-only"}));
    EXPECT_EQ(runs[0]["cwd"], src);
    // The run gets the config path, UTF-8 output and a pycache under work. ORVEX_PROGRESS stays
    // unset, and no events reach the app.
    EXPECT_EQ(runs[0]["env"]["ORVEX_CONFIG"], install + "/config.toml");
    EXPECT_EQ(runs[0]["env"]["PYTHONIOENCODING"], "utf-8");
    EXPECT_EQ(runs[0]["env"]["PYTHONPYCACHEPREFIX"], install + "/work/pycache");
    EXPECT_TRUE(runs[0]["env"]["ORVEX_PROGRESS"].is_null());
    EXPECT_TRUE(app.events().empty());

    // Once the add-on is unpacked, nothing runs again.
    fs::create_directories(dir / "install/data/dlc-romfs/3");
    extract_dlc_only(app, install, testing::addon_by_name);
    EXPECT_EQ(testing::stand_in_runs(install).size(), 1u);
}

}  // namespace
}  // namespace orvex
