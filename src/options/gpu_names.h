#pragma once
// The names of the machine's graphics cards, for the Options screen.
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The shell pipeline that lists them: the Vulkan devices without the software
// renderer, or, when there are none, the display controllers lspci reports.
extern const std::string_view kGpuNamesPipeline;

// Runs the pipeline through sh; the empty list when sh cannot be started.
std::vector<std::string> gpu_names();

// The non-empty trimmed lines of the pipeline's output, in order, duplicates kept.
std::vector<std::string> gpu_names_from_output(std::string_view output);

}  // namespace orvex
