/*
 * Tests the page files built into the program. embedded_assets gives a table kept in path order.
 * find_asset looks up a path in it. decompress_asset restores a file's bytes and checks them
 * against the recorded size. content_type_for picks a response type from the path. One test also
 * runs the packer named by ORVEX_PACK_ASSETS on a scratch folder to check the order of the table
 * it writes.
 */
#include "shell/assets.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <vector>

namespace orvex {
namespace {

// The page's source folder, found from this file: tests/shell/ -> ui/.
const std::filesystem::path ui_dir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "ui";

// Every regular file under ui must be in the table as "/" plus its path relative to ui with
// forward slashes, and must decompress to the same bytes. The size check at the end rules out
// extra table entries.
TEST(Assets, EveryPageFileIsBuiltInAndComesBackUnchanged) {
    auto table = embedded_assets();
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ui_dir)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string path = "/" + std::filesystem::relative(entry.path(), ui_dir).generic_string();
        const EmbeddedAsset* asset = find_asset(table, path);
        ASSERT_NE(asset, nullptr) << path;
        auto bytes = decompress_asset(*asset);
        ASSERT_TRUE(bytes.ok()) << path;
        EXPECT_EQ(*bytes, testing::read_file(entry.path())) << path;
    }
    EXPECT_EQ(table.size(), files);
    for (auto name : {"/index.html", "/app.js", "/themes.js", "/style.css"})
        EXPECT_NE(find_asset(table, name), nullptr) << name;
}

// The packer's table is in the order of the names it is searched by, also where
// a folder's name is a file name's beginning ("themes/" beside "themes.js").
TEST(Assets, PackedTableIsSortedByName) {
    // These names make plain byte order differ from folder-first order, since '-' (0x2D) and '.'
    // (0x2E) sort before '/' (0x2F). So "/a-b/x.css" precedes "/a/x.css", and "/themes.js"
    // precedes "/themes/brellow.css".
    testing::TempDir dir;
    std::string ui = dir.text() + "/ui";
    for (auto name : {"themes.js", "themes/brellow.css", "app.js", "a-b/x.css", "a/x.css"})
        testing::write_file(ui + "/" + name, name);
    std::string out = dir.text() + "/packed.cpp";
    // Both paths are single-quoted so the shell passes them as single words.
    std::string command = std::string("'") + ORVEX_PACK_ASSETS + "' '" + out + "' '" + ui + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::string text = testing::read_file(out);
    // Names are read back from the generated source, where each entry line starts with four
    // spaces, a quoted path and {asset_. A change to that layout would leave names empty and fail
    // the test.
    std::regex entry(R"re(\n    \{"(/[^"]*)", \{asset_)re");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"/a-b/x.css", "/a/x.css", "/app.js", "/themes.js",
                                               "/themes/brellow.css"}));

    // The built-in table must also be in std::string order.
    auto table = embedded_assets();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; }));
}

// Lookup adds no leading slash and folds no case. It strips no trailing slash or "..", and "/"
// does not stand for /index.html.
TEST(Assets, LookUpIsByWholePath) {
    auto table = embedded_assets();
    for (auto name : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/../index.html"})
        EXPECT_EQ(find_asset(table, name), nullptr) << name;
}

// A stream that cannot be decoded gives an error naming the file's path instead of ending the
// program.
TEST(Assets, DamagedStreamIsAnErrorNotACrash) {
    EmbeddedAsset damaged{"/x.css", "not brotli at all", 40};
    auto bytes = decompress_asset(damaged);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), "the built-in file /x.css is damaged");

    // A stream that decodes to another size than recorded is damaged too.
    const EmbeddedAsset& real = *find_asset(embedded_assets(), "/app.js");
    EmbeddedAsset wrong_size{real.path, real.compressed, real.size - 1};
    EXPECT_FALSE(decompress_asset(wrong_size).ok());
}

// The type comes from the extension matched without regard to case (.PNG), and a dot in a folder
// name such as /x.d/ does not count. Text types carry charset=utf-8. Unknown or missing extensions
// fall back to application/octet-stream.
TEST(Assets, ContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/app.js", "text/javascript; charset=utf-8"},
        {"/style.css", "text/css; charset=utf-8"},
        {"/themes/brellow.css", "text/css; charset=utf-8"},
        {"/fonts/OFL-ZenKakuGothicNew.txt", "text/plain; charset=utf-8"},
        {"/fonts/MPLUSRounded1c-Bold.ttf", "font/ttf"},
        {"/hero/3-dusk.jpg", "image/jpeg"},
        {"/x/screenshots/shot.PNG", "image/png"},
        {"/x/screenshots/shot.bmp", "image/bmp"},
        {"/x/icon.ico", "image/x-icon"},
        {"/x.d/file", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

// 32 by 32 pixels at four bytes each is 4096 bytes.
TEST(Assets, WindowIconIs32By32Rgba) { EXPECT_EQ(window_icon_rgba.size(), 32u * 32u * 4u); }

}  // namespace
}  // namespace orvex
