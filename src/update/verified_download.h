#pragma once
// One download of an update file: curl's answer written to an open file and
// hashed as it arrives (never held whole in memory), capped in size, with its
// progress sent to the page. The caller compares the digest with the feed's.
#include "common/app.h"
#include "common/result.h"
#include "update/curl_transfer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvex {

inline constexpr std::string_view download_failed = "The download didn't finish. Check your connection and try again.";

// Told the bytes received so far.
using Progress = std::function<void(uint64_t received)>;

// Sends the page a download-progress event {"what", "received"} at every
// further MiB received.
Progress progress_events(App& app, std::string what);

// Writes the answer of `transfer` into `fd` and answers the lower-case hex
// SHA-256 of what was written. Fails with `download_failed` when curl fails or
// the answer grows beyond `cap` bytes, with the system's text when writing fails.
Result<std::string> download_to(const Transfer& transfer, std::string_view base, int fd, uint64_t cap,
                                const Progress& progress);

// `digest` (any letter case) is the given lower-case digest.
bool same_digest(std::string_view expected, std::string_view lower_hex);

// Whether the download commands may fetch `url` as a local file: the local feed
// variable is set and the URL begins with file:///.
bool file_url_allowed(std::string_view url);

}  // namespace orvex
