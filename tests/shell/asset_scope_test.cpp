/*
 * Tests how a path asked for by the page is decoded, checked and opened. percent_decode turns an
 * escaped path into raw bytes. in_asset_scope judges the path by its shape alone. open_asset adds
 * checks on the real file: where links lead, whether it is a regular file, and whether it is
 * within a 40 MiB cap. The OpenAsset fixture builds a game folder whose name holds a space, so
 * every request passes through url's %20 escaping. OpenWatch uses inotify to show that refused
 * special files are never opened at all.
 */
#include "shell/asset_scope.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A %XX escape becomes one byte in either letter case, so %2e%2E gives ".." with no later check on
// dots. An escape cut short ("/%", "/%4"), a non-hex escape, and an escape that yields a zero byte
// are all refused.
TEST(AssetScope, PercentDecoding) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    } cases[] = {
        {"/a%20b/%2Fc", "/a b//c"}, {"%2e%2E", ".."}, {"/plain", "/plain"}, {"", ""},
        {"/%C3%A9", "/\xC3\xA9"},   {"/%", nullptr},  {"/%4", nullptr},    {"/%zz", nullptr},
        {"/a%00b", nullptr},
    };
    for (const auto& c : cases) {
        auto decoded = percent_decode(c.in);
        if (c.out) {
            // ASSERT ends the case before *decoded is read from a failed result.
            ASSERT_TRUE(decoded.ok()) << c.in;
            EXPECT_EQ(*decoded, c.out) << c.in;
        } else {
            EXPECT_FALSE(decoded.ok()) << c.in;
        }
    }
}

// Scope has a fixed shape. The file must sit directly inside a folder named exactly screenshots at
// any depth, or directly inside work/icon. The match is case sensitive and needs a file name after
// the folder. It rejects deeper nesting such as screenshots/sub/a.png and a folder name that only
// starts with screenshots.
TEST(AssetScope, Patterns) {
    struct Case {
        const char* path;
        bool in;
    } cases[] = {
        {"/g/screenshots/a.png", true},     {"/screenshots/a.png", true},
        {"/g/work/icon/icon.png", true},    {"/a/b/work/icon/x", true},
        {"/g/screenshots", false},          {"/g/screenshots/sub/a.png", false},
        {"/g/icon/a.png", false},           {"/g/work/x/icon/a.png", false},
        {"/g/Screenshots/a.png", false},    {"/g/screenshots.old/a.png", false},
        {"/g/work/icon", false},            {"/g/other/a.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(in_asset_scope(c.path), c.in) << c.path;
}

// Each test gets a fresh tree with two in-scope files and one out-of-scope file holding "secret".
// Three links cross between screenshots and other, one of them to a whole folder.
class OpenAsset : public ::testing::Test {
protected:
    TempDir dir;
    // The space in "my game" makes every test depend on url() escaping it and on open_asset
    // decoding %20 back.
    std::string root = dir.text() + "/my game";

    void SetUp() override {
        write_file(root + "/screenshots/shot.png", "png bytes");
        write_file(root + "/work/icon/icon.png", "icon");
        write_file(root + "/other/shot.png", "secret");
        // out.png has an in-scope name but leads outside; in.png below has the reverse.
        fs::create_symlink(root + "/other/shot.png", root + "/screenshots/out.png");
        fs::create_symlink(root + "/screenshots/shot.png", root + "/other/in.png");
        // With this folder link, screenshots/dir/shot.png has an in-scope shape but resolves into
        // other.
        fs::create_symlink(root + "/other", root + "/screenshots/dir");
    }

    // Escapes blanks as a web address would carry them.
    static std::string url(const std::string& path) {
        std::string out;
        // Only spaces are escaped and any '%' passes as is, so paths used with this helper must
        // hold no '%'.
        for (char c : path) out += c == ' ' ? std::string("%20") : std::string(1, c);
        return out;
    }
};

// shot.png holds "png bytes", which is 9 bytes, so both size() and a read into the larger 16-byte
// buffer give 9.
TEST_F(OpenAsset, ServesScreenshotsAndTheIcon) {
    auto shot = open_asset(url(root + "/screenshots/shot.png"));
    ASSERT_TRUE(shot.ok()) << shot.error();
    EXPECT_EQ(shot->size(), 9u);
    // release() hands the descriptor over, so the test must close it itself.
    int fd = shot->release();
    char buffer[16] = {};
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 9);
    ::close(fd);

    EXPECT_TRUE(open_asset(url(root + "/work/icon/icon.png")).ok());
    // Where a link really leads is what counts.
    EXPECT_TRUE(open_asset(url(root + "/other/in.png")).ok());
}

// Every way out of scope gives one fixed refusal text, while a missing in-scope file gives the
// system's error text, so the two cases can be told apart.
TEST_F(OpenAsset, RefusesEverythingElse) {
    const std::string refused = "this file is outside what the page may load";
    // The ".." and "." paths would resolve to an in-scope file, so they are refused for the
    // segment itself, not for where it leads.
    for (std::string path : {
             root + "/other/shot.png",               // same name, another folder
             root + "/other/../screenshots/shot.png",  // a ".." segment
             root + "/screenshots/./shot.png",         // a "." segment
             root + "/screenshots/out.png",            // a link that leads out
             root + "/screenshots/dir/shot.png",       // a folder link that leads out
             root + "/screenshots",                    // a folder
             std::string("screenshots/shot.png"),      // not absolute
         }) {
        auto file = open_asset(url(path));
        ASSERT_FALSE(file.ok()) << path;
        EXPECT_EQ(file.error(), refused) << path;
    }
    auto missing = open_asset(url(root + "/screenshots/missing.png"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// Opening a FIFO for reading waits for a writer, so this test returns at all only if open_asset
// avoids blocking on the pipe.
TEST_F(OpenAsset, NamedPipeIsRefusedWithoutBlocking) {
    std::string fifo = root + "/screenshots/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto file = open_asset(url(fifo));
    EXPECT_FALSE(file.ok());
}

// Tells whether anyone opened a file since the watch began.
class OpenWatch {
public:
    // IN_NONBLOCK lets opened() return at once when no event is queued. A failed init leaves fd_
    // false, and the && then skips adding the watch.
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ && ::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN) >= 0;
    }
    bool watching() const { return watching_; }
    bool opened() const {
        // On the nonblocking descriptor, read returns -1 when no event waits, so a positive count
        // means at least one IN_OPEN was recorded.
        alignas(inotify_event) char events[4096];
        return ::read(fd_.get(), events, sizeof events) > 0;
    }

private:
    UniqueFd fd_;
    bool watching_ = false;
};

// Each special file is requested directly and through both in-scope links while watched, and the
// watch must record no open. The last part checks that the watch does see an open, so a silent
// watch cannot pass the test by accident.
TEST_F(OpenAsset, OnlyRegularFilesInScopeAreEverOpened) {
    std::vector<std::string> specials = {root + "/screenshots/pipe.png", root + "/other/pipe.png"};
    for (const auto& fifo : specials) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    // A device node (the null device) where the system lets a test make one.
    const std::string device = root + "/other/null";
    // mknod of a device usually needs privileges, so the device joins the list only when it was
    // made. The link below is created either way.
    if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) specials.push_back(device);
    fs::create_symlink(device, root + "/screenshots/device.png");
    fs::create_symlink(root + "/other/pipe.png", root + "/screenshots/pipe-link.png");

    for (const auto& target : specials) {
        OpenWatch watch(target);
        ASSERT_TRUE(watch.watching()) << target;
        for (std::string path : {target, root + "/screenshots/device.png", root + "/screenshots/pipe-link.png"})
            EXPECT_FALSE(open_asset(url(path)).ok()) << path;
        EXPECT_FALSE(watch.opened()) << target;
    }
    // The watch itself sees an open.
    OpenWatch watch(root + "/screenshots/shot.png");
    ASSERT_TRUE(open_asset(url(root + "/screenshots/shot.png")).ok());
    EXPECT_TRUE(watch.opened());
}

// The cap is 40 << 20 = 41943040 bytes. A 4K 32-bit bitmap with a 54-byte header (33177654 bytes)
// and a file of exactly the cap are served. One byte more is refused with its own message.
TEST_F(OpenAsset, RefusesPicturesBeyondTheSizeCap) {
    // A 4K bitmap is 33 MB; a file of 256 MiB kept the page busy for half a minute.
    constexpr uint64_t cap = uint64_t{40} << 20;
    for (auto [name, size, ok] : {std::tuple{"4k.bmp", uint64_t{3840} * 2160 * 4 + 54, true},
                                  std::tuple{"cap.png", cap, true}, std::tuple{"huge.png", cap + 1, false},
                                  std::tuple{"64m.png", uint64_t{64} << 20, false},
                                  std::tuple{"256m.png", uint64_t{256} << 20, false}}) {
        const std::string path = root + "/screenshots/" + name;
        // ftruncate sets the exact length of an empty file, so only size, not content, decides.
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(size)), 0);  // sparse: no real space used
        auto opened = open_asset(url(path));
        EXPECT_EQ(opened.ok(), ok) << name;
        if (ok) EXPECT_EQ(opened->size(), size);
        else EXPECT_EQ(opened.error(), "this picture is too large to show (over 40 MiB)");
    }
}

}  // namespace
}  // namespace orvex
