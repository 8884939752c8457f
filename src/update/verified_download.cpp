/*
 * Copies an update file to an open file through curl, hashing and counting each chunk as it is
 * written and stopping before the total passes the cap. progress_events builds the throttled
 * callback that download_to calls after each written chunk.
 */
#include "update/verified_download.h"

#include "common/os_error.h"
#include "common/sha256.h"
#include "common/text.h"
#include "update/releases_feed.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include <nlohmann/json.hpp>

namespace orvex {

namespace {

constexpr uint64_t progress_step = 1ull << 20;

// Writes all of `bytes`; the errno of a failed write, or 0.
int write_all(int fd, std::string_view bytes) {
    // Short writes resume where they stopped, and an interrupted write is retried rather than
    // failed.
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return 0;
}

}  // namespace

Progress progress_events(App& app, std::string what) {
    // Shared so that every copy of the returned function moves the same threshold: at 3.5 MiB
    // received, the next event waits for 4 MiB. `app` is held by reference and must outlive the
    // callback.
    auto next = std::make_shared<uint64_t>(progress_step);
    return [&app, what = std::move(what), next](uint64_t received) {
        if (received < *next) return;
        *next = (received / progress_step + 1) * progress_step;
        app.emit("download-progress", nlohmann::ordered_json{{"what", what}, {"received", received}}.dump());
    };
}

Result<std::string> download_to(const Transfer& transfer, std::string_view base, int fd, uint64_t cap,
                                const Progress& progress) {
    Sha256 hash;
    uint64_t received = 0;
    int write_error = 0;
    const bool done = stream_with_curl(transfer, base, [&](std::string_view chunk) {
        // Checked before writing, so nothing past the cap reaches the file; returning false stops
        // the transfer.
        if (received + chunk.size() > cap) return false;
        write_error = write_all(fd, chunk);
        if (write_error != 0) return false;
        hash.update(chunk);
        received += chunk.size();
        if (progress) progress(received);
        return true;
    });
    // A write error is named ahead of the generic failure, because it also leaves done false.
    if (write_error != 0) return fail(os_error_text(write_error));
    if (!done) return fail(std::string(download_failed));
    const auto digest = hash.finish();
    return hex_lower(digest);
}

bool same_digest(std::string_view expected, std::string_view lower_hex) {
    return equal_ignoring_ascii_case(expected, lower_hex);
}

bool file_url_allowed(std::string_view url) {
    return update_feed_override().has_value() && url.starts_with("file:///");
}

}  // namespace orvex
