/*
 * Downloads one game-code release into the install's store. The request is screened, the store
 * locked, and the zip fetched to a .part file and matched against its digest. It is then unpacked
 * into a .unpack folder whose release.toml must name the requested version, and that folder is
 * swapped into the one named by the version. Each failure removes the working file or folder it
 * made. The lock held in `taken` lasts until download_game_update returns, so no second install or
 * download can touch these working entries meanwhile.
 */
#include "update/game_download.h"

#include "buildrun/running.h"
#include "common/atomic_file.h"
#include "common/links.h"
#include "common/os_error.h"
#include "common/path_text.h"
#include "common/remove_tree.h"
#include "common/unique_fd.h"
#include "system/system_services.h"
#include "update/game_code.h"
#include "update/game_zip.h"
#include "update/version.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace orvex {

namespace {

// Accepts only a plain version, a 64-character digest, and either an allowed file URL or exactly
// the project's URL built from that same version.
bool acceptable(const GameDownload& request) {
    return is_plain_version(request.version) && request.sha256.size() == 64 &&
           (file_url_allowed(request.url) || request.url == game_download_url(request.version));
}

Status fetch_verified(const GameDownload& request, const std::string& part, const Progress& progress, uint64_t cap) {
    // O_TRUNC overwrites a .part left by an earlier attempt, and O_NOFOLLOW refuses to write
    // through a link placed at that name.
    UniqueFd file(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return fail(last_os_error());
    Transfer transfer{request.url, 300, {}, true, stall_limit_seconds()};
    auto digest = download_to(transfer, release_web_base(), file.get(), cap, progress);
    // Closed before any outcome is judged, so no descriptor stays open on a part that is then
    // unlinked or unpacked.
    file.reset();
    if (!digest) {
        ::unlink(part.c_str());
        return fail(digest.error());
    }
    if (!same_digest(request.sha256, *digest)) {
        ::unlink(part.c_str());
        return fail("The download isn't the file GitHub lists for this update. Try again later.");
    }
    return {};
}

Status unpack_and_check(const GameDownload& request, const std::string& part, const std::string& unpack) {
    // Clears a .unpack left by a cut-short run, so the zip always unpacks into an empty folder.
    remove_tree(unpack);
    std::error_code error;
    std::filesystem::create_directories(unpack, error);
    if (error) return fail(os_error_text(error));
    const auto unpacked = unpack_game_zip(part, unpack, {"The update", "couldn't unpack the update"});
    ::unlink(part.c_str());
    if (!unpacked) {
        remove_tree(unpack);
        return fail(unpacked.error());
    }
    const auto version = read_release_toml(unpack);
    if (!version) {
        remove_tree(unpack);
        return fail(version.error());
    }
    // The manifest must name the version asked for: a request for 1.4.0 whose release.toml says
    // 1.3.9 is refused and its unpacked folder removed.
    if (*version != request.version) {
        remove_tree(unpack);
        return fail("the download holds version " + *version + ", not " + request.version);
    }
    return {};
}

}  // namespace

std::string game_download_url(const std::string& version) {
    return project_address() + "/releases/download/v" + version + "/orvexrecomp-game-" + version + ".zip";
}

Status game_download_allowed(const App& app) {
    if (app.running()->running.load()) return fail("A build is running. Download the update when it has finished.");
    return {};
}

Result<std::string> download_game_update(const GameDownload& request, const Progress& progress, uint64_t cap) {
    if (!acceptable(request)) return fail("not a game update");
    const auto taken = take_game_code_store(request.install);
    if (!taken) return fail(taken.error());
    const std::string store = game_code_store(request.install);

    const std::string part = join_path(store, request.version + ".zip.part");
    const std::string unpack = join_path(store, request.version + ".unpack");
    if (auto fetched = fetch_verified(request, part, progress, cap); !fetched) return fail(fetched.error());
    if (auto checked = unpack_and_check(request, part, unpack); !checked) return fail(checked.error());

    const std::string target = join_path(store, request.version);
    // After the swap, the notes go into the installed folder. A failure to write them is ignored,
    // and game_news then takes the notes from the cached feed instead.
    if (auto replaced = replace_folder(unpack, target, ::rename); !replaced) return fail(replaced.error());
    (void)write_file_atomically(join_path(target, "notes.md"), request.notes);
    return request.version;
}

}  // namespace orvex
