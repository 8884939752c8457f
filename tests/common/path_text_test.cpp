/*
 * Table tests for join_path, file_name, parent_path and with_file_name, which work on path text
 * with no files involved.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// An absolute second part replaces the first and an empty first part yields the second unchanged.
// A separator is added only when the first part does not end in one, so "a//" keeps both slashes.
TEST(JoinPath, Table) {
    struct Case { const char* first; const char* second; const char* joined; };
    const Case cases[] = {
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"", "b", "b"},
        {"a", "/b", "/b"},
        {"/x", "ORVEXRecomp", "/x/ORVEXRecomp"},
        {"a", "", "a/"},
        {"a//", "b", "a//b"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_path(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

// Trailing slashes, a trailing "." and doubled slashes are ignored. A last part of ".." has no
// name but still has a parent, while "" and "/" have neither. A bare name has an empty parent.
TEST(FileNameAndParent, Table) {
    struct Case { const char* path; std::optional<std::string> name; std::optional<std::string> parent; };
    const Case cases[] = {
        {"a/b", "b", "a"},
        {"a/b/", "b", "a"},
        {"a/b//", "b", "a"},
        {"/a", "a", "/"},
        {"a", "a", ""},
        {"", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"a/..", std::nullopt, "a"},
        {"..", std::nullopt, ""},
        {"a/b/.", "b", "a"},
        {"a//b", "b", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name(c.path), c.name) << c.path;
        EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
    }
}

// The last name is replaced when there is one and otherwise play.json is appended. So "a/b/"
// becomes "a/play.json", while "a/.." keeps its ".." and gains a new last part.
TEST(WithFileName, ReplacesOrAppends) {
    struct Case { const char* path; const char* replaced; };
    const Case cases[] = {
        {"/tmp/s/mine.json", "/tmp/s/play.json"},
        {"a/b/", "a/play.json"},
        {"launcher.json", "play.json"},
        {"", "play.json"},
        {"/", "/play.json"},
        {"a/..", "a/../play.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_file_name(c.path, "play.json"), c.replaced) << c.path;
}

}  // namespace
}  // namespace orvex
