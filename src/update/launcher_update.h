#pragma once
// A newer launcher: its setup program downloaded into a private folder, proved
// by its SHA-256 digest and remembered, then on the player's word checked once
// more and started while the launcher ends; or, everywhere else, the release's
// web page opened in the browser.
#include "common/app.h"
#include "common/result.h"
#include "common/unique_fd.h"
#include "update/verified_download.h"
#include "update/version.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvex {

// No setup program is larger than this.
inline constexpr uint64_t launcher_download_cap = 512ull << 20;

// The one URL the setup program of `version` is downloaded from.
std::string launcher_download_url(const Version& version);

// The folder under TMPDIR (or /tmp) in which private download folders are made.
std::string download_parent();

// Opens `folder` without following a link and only when it is a folder of this
// user that no one else may enter.
Result<UniqueFd> open_private_folder(const std::string& folder);

Status launcher_download_allowed(const App& app);

// The blocking work: download, verify and remember the setup program.
Status download_launcher_update(const std::string& version, const std::string& url, const std::string& sha256,
                                const Progress& progress, uint64_t cap = launcher_download_cap);

// Starts the remembered setup program with "/P" "/UPDATE" "/R" and ends the
// launcher 0.3 seconds later; the slot is empty afterwards, whatever happens.
Status run_launcher_update(App& app);

// Whether `url` is one of the project's release pages.
bool is_release_page(const std::string& url);

Status open_release_page(const std::string& url, const std::function<Status(const std::string&)>& opener);

}  // namespace orvex
