// Any bytes as an NSP or XCI: opening it, and everything the check reads from an
// opened container (ticket names, tickets, metadata), must end in a value.
#include "check/container.h"
#include "check/content_meta.h"
#include "check/tickets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// One in-memory file for the whole run, refilled for every input.
int input_file() {
    static const int fd = [] {
        const int created = ::memfd_create("orvex-fuzz-container", 0);
        if (created < 0) std::abort();
        return created;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = input_file();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    const auto container = orvex::open_container(path);
    if (!container) return 0;
    orvex::ticket_title_ids(container->entries);
    orvex::cnmt_title_ids(container->entries, path);
    orvex::personalised_tickets(container->entries, path);
    return 0;
}
