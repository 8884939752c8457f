/*
 * Lists graphics card names by running a shell pipeline and keeping the non-empty trimmed lines of
 * its output.
 */
#include "options/gpu_names.h"

#include "common/text.h"
#include "system/child_process.h"

namespace orvex {

// The lspci part runs only when the first pipeline's last command, grep, fails, which happens when
// no line survives its filter.
const std::string_view kGpuNamesPipeline =
    R"(vulkaninfo --summary 2>/dev/null | sed -n 's/^[[:space:]]*deviceName[[:space:]]*= //p' | grep -v llvmpipe)"
    R"( || lspci 2>/dev/null | sed -n 's/^[^ ]* \(VGA compatible controller\|3D controller\|Display controller\): //p')";

std::vector<std::string> gpu_names_from_output(std::string_view output) {
    const std::string text = utf8_lossy(output);
    std::vector<std::string> names;
    for (std::string_view line : split_lines(text)) {
        const std::string_view name = trim(line);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> gpu_names() {
    // The pipeline's exit status is not looked at: grep fails when there is no card.
    auto run = collect_output(system_command("sh").args({"-c", std::string(kGpuNamesPipeline)}));
    if (!run) return {};
    return gpu_names_from_output(run->out);
}

}  // namespace orvex
