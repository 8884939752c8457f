/*
 * Removes through std::filesystem::remove_all and discards any error.
 */
#include "common/remove_tree.h"

#include <filesystem>

namespace orvex {

void remove_tree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace orvex
