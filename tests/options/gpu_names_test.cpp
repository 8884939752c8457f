#include "options/gpu_names.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

using testing::PathFirst;
using testing::ScopedEnv;
using testing::stand_in_args;
using testing::TempDir;
using testing::write_stand_in;

TEST(GpuNames, PipelineText) {
    // The length is checked as well as the text, so a stray or missing character shows up plainly.
    EXPECT_EQ(kGpuNamesPipeline.size(), 216u);
    EXPECT_EQ(kGpuNamesPipeline,
              "vulkaninfo --summary 2>/dev/null | sed -n 's/^[[:space:]]*deviceName[[:space:]]*= //p' | grep -v "
              "llvmpipe || lspci 2>/dev/null | sed -n 's/^[^ ]* \\(VGA compatible controller\\|3D "
              "controller\\|Display controller\\): //p'");
}

TEST(GpuNames, LinesOfTheOutput) {
    struct Case {
        const char* output;
        std::vector<std::string> names;
    };
    // Lines are trimmed of spaces, tabs and \r, and blank lines are dropped. Duplicates are kept.
    // An invalid byte becomes the UTF-8 replacement character.
    const Case cases[] = {
        {"", {}},
        {"  AMD Radeon RX 6600  \r\n\n \t \nIntel UHD 630", {"AMD Radeon RX 6600", "Intel UHD 630"}},
        {"Same Card\nSame Card\n", {"Same Card", "Same Card"}},
        {"Card \xff\n", {"Card \xEF\xBF\xBD"}},
    };
    for (const auto& c : cases) EXPECT_EQ(gpu_names_from_output(c.output), c.names) << c.output;
}

// A folder holding only the pipeline's own tools, so the machine's vulkaninfo or
// lspci (if any) stay out of the way.
std::filesystem::path tool_folder(const TempDir& dir) {
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    // Links the real sh, sed and grep from /bin. This fails if /bin lacks any of them.
    for (const char* tool : {"sh", "sed", "grep"}) std::filesystem::create_symlink(std::string("/bin/") + tool, bin / tool);
    return bin;
}

TEST(GpuNames, FromVulkaninfoOrLspci) {
    TempDir dir;
    const auto bin = tool_folder(dir);
    ScopedEnv path("PATH", bin.string());

    // With neither tool present, both halves of the pipeline fail and the list is empty.
    EXPECT_EQ(gpu_names(), std::vector<std::string>{}) << "neither vulkaninfo nor lspci";

    write_stand_in(bin, "lspci",
                   "printf '00:02.0 VGA compatible controller: Intel UHD 630\\n"
                   "00:1f.3 Audio device: Intel Sound\\n01:00.0 3D controller: NVIDIA Card\\n'");
    EXPECT_EQ(gpu_names(), (std::vector<std::string>{"Intel UHD 630", "NVIDIA Card"}));
    // lspci was run with no arguments, so its argument record holds only the newline.
    EXPECT_EQ(stand_in_args(bin, "lspci"), "\n");

    write_stand_in(bin, "vulkaninfo",
                   "printf 'Devices:\\n\\tdeviceName         = AMD Radeon RX 6600\\n"
                   "\\tdeviceName         = AMD Radeon RX 6600\\n\\tdeviceName = llvmpipe (LLVM 15.0.6)\\n'");
    // The record is removed so the next check shows whether lspci is run again.
    std::filesystem::remove(bin / "lspci.args");
    // The duplicate card is kept, and the software-renderer line is filtered out.
    EXPECT_EQ(gpu_names(), (std::vector<std::string>{"AMD Radeon RX 6600", "AMD Radeon RX 6600"}));
    EXPECT_EQ(stand_in_args(bin, "vulkaninfo"), "--summary\n");
    EXPECT_EQ(stand_in_args(bin, "lspci"), "") << "lspci is asked only when vulkaninfo names no card";

    // With only a software renderer listed, grep selects nothing and fails, so lspci's names come
    // back.
    write_stand_in(bin, "vulkaninfo", "printf '\\tdeviceName = llvmpipe (LLVM 15.0.6)\\n'");
    EXPECT_EQ(gpu_names(), (std::vector<std::string>{"Intel UHD 630", "NVIDIA Card"}));
}

// With no shell on PATH the pipeline cannot start at all; the result is an empty list rather than
// an error.
TEST(GpuNames, NoShellGivesTheEmptyList) {
    TempDir dir;
    ScopedEnv path("PATH", dir.text());
    EXPECT_EQ(gpu_names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvex
