/*
 * Handles the launcher's own update. A setup program is fetched into a fresh folder under TMPDIR
 * that only this user may enter, checked against its SHA-256 digest, and parked in a single
 * remembered slot guarded by a mutex. run_launcher_update empties that slot, hashes the file again
 * through the folder's descriptor, starts it and ends the launcher. It has nothing to run until
 * download_launcher_update has succeeded. Release-page URLs are screened on their own before being
 * handed to an opener.
 */
#include "update/launcher_update.h"

#include "buildrun/running.h"
#include "common/atomic_file.h"
#include "common/links.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/remove_tree.h"
#include "common/sha256.h"
#include "common/text.h"
#include "system/child_process.h"
#include "update/update_check.h"
#include "update/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace orvex {

namespace {

constexpr std::string_view not_this_launcher = "The download isn't the file GitHub lists for this launcher. Try again later.";

// A verified setup program: its private folder, its path and its digest.
struct CheckedInstaller {
    std::string folder;
    std::string name;
    std::string sha256;
};

// The one remembered installer; installer_lock guards every read and write of checked_installer.
std::mutex installer_lock;
std::optional<CheckedInstaller> checked_installer;

Result<std::string> make_private_folder() {
    // mkdtemp replaces the six X characters with a unique suffix and creates the folder with mode
    // 0700, which open_private_folder later insists on.
    std::string pattern = join_path(download_parent(), "ORVEX Recomp-XXXXXX");
    if (auto made = create_folders(download_parent()); !made) return fail(made.error());
    if (!::mkdtemp(pattern.data())) return fail(last_os_error());
    return pattern;
}

// The digest of the file `name` in the open folder, links not followed.
Result<std::string> digest_in(int folder, const std::string& name) {
    // openat relative to the checked folder descriptor with O_NOFOLLOW: a link put in place of the
    // file is refused rather than hashed.
    UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return fail(last_os_error());
    // The range up to the largest uint64_t covers the whole file.
    const auto digest = sha256_of_file_range(file.get(), 0, std::numeric_limits<uint64_t>::max());
    if (!digest) return fail(last_os_error());
    return hex_lower(*digest);
}

Status fetch_into(const std::string& folder, const std::string& name, const std::string& url,
                  const std::string& sha256, const Progress& progress, uint64_t cap) {
    auto dir = open_private_folder(folder);
    if (!dir) return fail(dir.error());
    const std::string part = name + ".part";
    // O_EXCL needs the fresh folder to hold no .part yet; mode 0700 gives the setup program its
    // execute bit for the later run.
    UniqueFd file(::openat(dir->get(), part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!file) return fail(last_os_error());
    Transfer transfer{url, 600, {}, true, stall_limit_seconds()};
    auto digest = download_to(transfer, release_web_base(), file.get(), cap, progress);
    file.reset();
    if (!digest) return fail(digest.error());
    if (!same_digest(sha256, *digest)) return fail(std::string(not_this_launcher));
    // The final name appears only after the digest matched.
    if (::renameat(dir->get(), part.c_str(), dir->get(), name.c_str()) != 0) return fail(last_os_error());
    return {};
}

void remember(CheckedInstaller installer) {
    std::optional<CheckedInstaller> earlier;
    {
        std::lock_guard lock(installer_lock);
        // Swaps under the lock but deletes the replaced installer's folder after releasing it, so
        // the tree removal does not hold up take_installer.
        earlier = std::exchange(checked_installer, std::move(installer));
    }
    if (earlier) remove_tree(earlier->folder);
}

std::optional<CheckedInstaller> take_installer() {
    std::lock_guard lock(installer_lock);
    // Empties the slot even when the caller later fails, so each verified installer can be started
    // at most once.
    return std::exchange(checked_installer, std::nullopt);
}

// The path with %XX escapes decoded (a malformed escape stays as it is).
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Decodes only when two hex digits follow: "%2e" becomes ".", while "%zz" or a trailing
        // "%4" is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool has_forbidden_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Any control byte, DEL, or one of the double quote, space, ampersand, pipe or backslash
        // makes the text no release page.
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == ' ' || c == '&' || c == '|' || c == '\\') return true;
    }
    return false;
}

bool has_dot_segment(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        // Segments end at '/', and the path part ends at the first '?' or '#'. For example,
        // "tag/../x" has the segment "..", while "x?a=.." stops after "x".
        size_t end = path.find_first_of("/?#", start);
        if (end == std::string_view::npos) end = path.size();
        const auto segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        if (end == path.size() || path[end] != '/') break;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string launcher_download_url(const Version& version) {
    return project_address() + "/releases/download/launcher-v" + version.text() + "/" + launcher_setup_name(version);
}

std::string download_parent() {
    const auto tmp = env_text("TMPDIR");
    // An empty TMPDIR counts as unset.
    return tmp && !tmp->empty() ? *tmp : "/tmp";
}

Result<UniqueFd> open_private_folder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // A folder that can't be opened or stat'ed, belongs to another user, or grants any group or
    // other permission bit gets the same refusal.
    if (!dir || ::fstat(dir.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return fail(folder + " isn't a private folder of this user.");
    return dir;
}

Status launcher_download_allowed(const App& app) {
    if (app.running()->running.load()) return fail("A build is running. Update the launcher when it has finished.");
    return {};
}

Status download_launcher_update(const std::string& version, const std::string& url, const std::string& sha256,
                                const Progress& progress, uint64_t cap) {
    const auto parsed = parse_version(version);
    if (!parsed) return fail("not a launcher update");
    // Only a 64-character digest with either an allowed file URL or exactly the project's URL for
    // this version passes.
    if (sha256.size() != 64 || !(file_url_allowed(url) || url == launcher_download_url(*parsed)))
        return fail("not a launcher update");

    auto folder = make_private_folder();
    if (!folder) return fail(folder.error());
    const std::string name = launcher_setup_name(*parsed);
    // On a failed fetch the whole private folder is removed and nothing is remembered.
    if (auto fetched = fetch_into(*folder, name, url, sha256, progress, cap); !fetched) {
        remove_tree(*folder);
        return fetched;
    }
    remember({*folder, name, sha256});
    return {};
}

Status run_launcher_update(App& app) {
    const auto installer = take_installer();
    if (!installer) return fail("no checked installer");
    auto dir = open_private_folder(installer->folder);
    if (!dir) return fail(dir.error());
    const auto digest = digest_in(dir->get(), installer->name);
    // Hashed again through the checked folder, so the file started is the one whose digest matches
    // the remembered value.
    if (!digest || !same_digest(installer->sha256, *digest)) return fail(std::string(not_this_launcher));

    const std::string path = join_path(installer->folder, installer->name);
    auto child = system_command(path).args({"/P", "/UPDATE", "/R"}).outlives_launcher().spawn();
    if (!child) return fail("couldn't start the installer: " + child.error());
    // The installer needs the launcher gone; it is left a moment to start first.
    Status exiting = app.start_thread("orvex-exit", [&app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        app.exit(0);
    });
    // If no thread could be started, the launcher ends at once without the pause.
    if (!exiting) app.exit(0);
    return {};
}

bool is_release_page(const std::string& url) {
    const std::string prefix = project_address() + "/releases/";
    if (!url.starts_with(prefix)) return false;
    // Forbidden characters are looked for both in the raw URL and after decoding, so an escape
    // such as "%20" or "%2e%2e" can't slip a space or a dot segment past the checks.
    const std::string rest = percent_decoded(std::string_view(url).substr(prefix.size()));
    return !has_forbidden_character(url) && !has_forbidden_character(rest) && !has_dot_segment(rest);
}

Status open_release_page(const std::string& url, const std::function<Status(const std::string&)>& opener) {
    if (!is_release_page(url)) return fail("not a release page");
    return opener(url);
}

}  // namespace orvex
