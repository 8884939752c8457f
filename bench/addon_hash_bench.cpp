// Add-on identification against `openssl dgst -sha256` on the same bytes.
// One NSP holds four content NCAs of 256 MiB each (the largest that are hashed),
// the last one the known add-on, so identification hashes 1 GiB of NCA bodies.
// Both sides read from the page cache (warmed first); the best of three runs each.
// Prints the ratio openssl time / identification time (goal: at least 0.95).
#include "check/addon_identify.h"
#include "common/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kNca = 0x10000000;  // 256 MiB
constexpr int kNcas = 4;

void put_le(std::string& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

double seconds_of(const auto& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string nsp = (dir / "addon.nsp").string();

    // PFS0 table of four NCAs, then their bytes (each body different, to be hashed).
    std::string header = "PFS0";
    std::string names;
    std::string table;
    for (int i = 0; i < kNcas; ++i) {
        put_le(table, kNca * i, 8);
        put_le(table, kNca, 8);
        put_le(table, names.size(), 4);
        put_le(table, 0, 4);
        names += "content" + std::to_string(i) + ".nca";
        names += '\0';
    }
    put_le(header, kNcas, 4);
    put_le(header, names.size(), 4);
    put_le(header, 0, 4);
    header += table + names;

    std::vector<char> piece(1 << 20);
    orvex::Sha256 last_body;
    {
        const int fd = ::open(nsp.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (fd < 0 || ::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) return 1;
        uint64_t state = 88172645463325252ull;
        for (int i = 0; i < kNcas; ++i) {
            for (uint64_t done = 0; done < kNca; done += piece.size()) {
                for (size_t k = 0; k < piece.size(); k += 8) {
                    state ^= state << 13; state ^= state >> 7; state ^= state << 17;
                    std::memcpy(&piece[k], &state, 8);
                }
                if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) return 1;
                if (i == kNcas - 1) {
                    const size_t skip = done == 0 ? 0xC00 : 0;
                    last_body.update(std::string_view(piece.data() + skip, piece.size() - skip));
                }
            }
        }
        ::close(fd);
    }
    const std::string digest = orvex::hex_lower(last_body.finish());
    const std::string target = "[title]\napplication_id = \"0100A5E00B31C000\"\n[dlc]\n\"7\" = \"" + digest + "\"\n";
    const orvex::BuildTarget loaded = orvex::load_build_target(target);

    bool found = false;
    const double ours = seconds_of([&] { found = orvex::identify_dlc(nsp, loaded) == 7u; });
    const std::string command = "openssl dgst -sha256 '" + nsp + "' >/dev/null";
    int status = 0;
    const double theirs = seconds_of([&] { status |= std::system(command.c_str()); });
    std::filesystem::remove_all(dir);

    if (!found || status != 0) {
        std::fprintf(stderr, "bench failed: identified %d, openssl status %d\n", found, status);
        return 1;
    }
    const double gib = static_cast<double>(kNca * kNcas) / (1 << 30);
    std::printf("identify_dlc: %.3f s (%.2f GiB/s)\n", ours, gib / ours);
    std::printf("openssl dgst: %.3f s (%.2f GiB/s)\n", theirs, gib / theirs);
    std::printf("ratio openssl/identify: %.3f (goal >= 0.95)\n", theirs / ours);
    return 0;
}
