/*
 * Builds curl's command line for a Transfer and runs curl with its standard output on a pipe,
 * passing the answer on chunk by chunk. allowed_protocols limits both the first request and every
 * redirect. stream_with_curl reads the pipe until its end or until the sink refuses a chunk, then
 * waits for curl. fetch_with_curl collects the chunks into one string under a byte cap.
 */
#include "update/curl_transfer.h"

#include "common/decimal.h"
#include "common/text.h"
#include "system/child_process.h"
#include "system/system_services.h"

#include <unistd.h>

#include <cerrno>

namespace orvex {

std::string allowed_protocols(std::string_view url, std::string_view base) {
    // The URL alone decides "file". Otherwise the base decides: with an https base, even an http
    // URL is refused by curl, and with a plain-http base an https URL may still be redirected to
    // http.
    if (url.starts_with("file:///")) return "file";
    if (base.starts_with("http://")) return "http,https";
    return "https";
}

int stall_limit_seconds() {
#ifdef ORVEX_TEST_BUILD
    // Only test builds read the variable; a value that is missing, not a number, 0 or above 3600
    // falls back to the default.
    if (auto text = env_text("ORVEX_TEST_STALL_SECONDS"))
        if (auto seconds = parse_unsigned_decimal(*text); seconds && *seconds > 0 && *seconds <= 3600)
            return static_cast<int>(*seconds);
#endif
    return download_stall_seconds;
}

std::vector<std::string> curl_arguments(const Transfer& transfer, std::string_view base) {
    // The "=" prefix makes curl allow exactly these protocols instead of adding them to its
    // defaults.
    const std::string protocols = "=" + allowed_protocols(transfer.url, base);
    // -f turns an HTTP error status into a failed exit, -L follows redirects, and -sS hides the
    // progress meter but keeps error messages.
    std::vector<std::string> arguments{"-sSfL", "--max-time", std::to_string(transfer.max_seconds),
                                       "--proto", protocols, "--proto-redir", protocols};
    if (transfer.stall_seconds > 0) {
        // Below one byte a second for that long: nothing arrives.
        arguments.insert(arguments.end(), {"--speed-limit", "1", "--speed-time", std::to_string(transfer.stall_seconds)});
    }
    for (const auto& header : transfer.headers) {
        arguments.push_back("-H");
        arguments.push_back(header);
    }
    arguments.push_back(transfer.url);
    return arguments;
}

bool stream_with_curl(const Transfer& transfer, std::string_view base, const ChunkSink& sink) {
    auto child = system_command(tool_program("curl"))
                     .args(curl_arguments(transfer, base))
                     .stdin_null()
                     .set_stdout(Stdio::pipe)
                     .set_stderr(transfer.show_errors ? Stdio::inherit : Stdio::null)
                     .spawn();
    if (!child) return false;
    UniqueFd answer = child->take_stdout();
    char buffer[65536];
    bool taken = true;
    while (true) {
        const ssize_t got = ::read(answer.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried; 0 (the end of curl's output) or any other
        // error ends the loop.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (!sink(std::string_view(buffer, static_cast<size_t>(got)))) {
            taken = false;
            (void)child->kill();
            break;
        }
    }
    // The pipe is closed before the wait so that a curl still writing gets a broken pipe instead
    // of blocking forever on a full one.
    answer.reset();
    auto status = child->wait();
    return taken && status && status->success();
}

std::optional<std::string> fetch_with_curl(const Transfer& transfer, std::string_view base, uint64_t cap) {
    std::string answer;
    const bool done = stream_with_curl(transfer, base, [&](std::string_view chunk) {
        // The check comes before the append, so the answer never exceeds cap. With cap 10, chunks
        // of 6 and 5 bytes stop at the second chunk, curl is killed and the fetch gives none.
        if (answer.size() + chunk.size() > cap) return false;
        answer.append(chunk);
        return true;
    });
    if (!done) return std::nullopt;
    return answer;
}

}  // namespace orvex
