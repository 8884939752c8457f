#pragma once
// Fetching from the release service with the system's curl. The bytes come back
// through a pipe so that the launcher itself caps the size (curl's own limit
// does not stop an answer sent without a length) and can hash and count them as
// they arrive. Only the expected protocols are allowed, for the request and for
// every redirect, so no plain-http hop can choose what arrives.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Takes the next chunk of the answer; false stops the transfer.
using ChunkSink = std::function<bool(std::string_view chunk)>;

// A download that receives nothing for this long has stalled and ends.
inline constexpr int download_stall_seconds = 30;

struct Transfer {
    std::string url;
    int max_seconds = 0;
    std::vector<std::string> headers;
    // What curl writes to its error stream is shown (inherited) or dropped.
    bool show_errors = true;
    // Seconds without a byte that end the transfer; 0: only `max_seconds` ends it.
    int stall_seconds = 0;
};

// `download_stall_seconds`; test builds only: ORVEX_TEST_STALL_SECONDS, when it
// holds a positive number, so that a test need not wait half a minute.
int stall_limit_seconds();

// "file" for a file URL; "http,https" when the configured base itself is plain
// http (a local server); "https" otherwise.
std::string allowed_protocols(std::string_view url, std::string_view base);

// curl's arguments for `transfer`, the answer going to its standard output.
std::vector<std::string> curl_arguments(const Transfer& transfer, std::string_view base);

// Runs curl and hands every chunk of its answer to `sink`. True when curl ended
// with status 0 and the sink took every chunk; a sink that refuses a chunk
// ends curl at once.
bool stream_with_curl(const Transfer& transfer, std::string_view base, const ChunkSink& sink);

// The whole answer, or none when the transfer failed or the answer grew beyond
// `cap` bytes.
std::optional<std::string> fetch_with_curl(const Transfer& transfer, std::string_view base, uint64_t cap);

}  // namespace orvex
