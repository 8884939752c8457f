#include "check/extracted_files.h"

#include "check/dump_check.h"
#include "common/file_tests.h"
#include "common/path_text.h"

namespace orvex {

bool extracted_files(const std::string& install, std::string_view target_text) {
    // Measuring the RomFS walks thousands of files: only when main is there.
    if (!is_file(join_path(install, "data/exefs/main"))) return false;
    return folder_size_and_count(join_path(install, "data/romfs")).bytes == load_build_target(target_text).romfs_bytes;
}

}  // namespace orvex
