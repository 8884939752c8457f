/*
 * Checks that each line emit_build_log sends is already in the file open_build_log opened,
 * followed by a newline, before the next line comes, and that every line is also sent to the app
 * as a log event.
 */
#include "buildrun/build_log.h"

#include "support/fake_app.h"
#include "support/recorded_events.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::FakeApp;
using testing::TempDir;

TEST(BuildLog, EveryLineIsInTheFileAsSoonAsItIsSent) {
    TempDir dir;
    FakeApp app;
    const std::string path = (dir / "build_last.log").string();
    open_build_log(path);
    std::string expected;
    for (int n = 1; n <= 20; ++n) {
        const std::string line = "line " + std::to_string(n);
        emit_build_log(app, line);
        expected += line + "\n";
        EXPECT_EQ(testing::read_file(path), expected) << "after " << line;
    }
    close_build_log();
    EXPECT_EQ(testing::log_lines(app).size(), 20u);
}

}  // namespace
}  // namespace orvex
