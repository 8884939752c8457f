// Add-on identification against the limit of its hashing, in one run: OpenSSL's
// SHA-256 (EVP) over the same number of bytes already in memory, and, as a second
// baseline, `openssl dgst -sha256` reading the same file.
// One NSP holds four content NCAs of 256 MiB each (the largest that are hashed),
// the last one the known add-on, so identification hashes 1 GiB of NCA bodies.
// The file is read from the page cache (warmed first); the best of five runs each.
// Prints the ratios limit time / identification time (goal: at least 0.95 against
// the in-memory limit on a quiet machine) with the load average of the run, and
// how much the identification raised the peak memory.
#include "bench_run.h"
#include "check/addon_identify.h"
#include "common/sha256.h"
#include "support/temp_dir.h"
#include "system/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace orvex;
using bench::Failure;

constexpr uint64_t kNca = 0x10000000;  // 256 MiB
constexpr int kNcas = 4;
constexpr uint64_t kBodyStart = 0xC00;  // the NCA header, not hashed
constexpr size_t kPiece = 1 << 20;

void put_le(std::string& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

double seconds_of(const auto& run) {
    bench::throw_if_stopped();
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// PFS0 table of the four NCAs.
std::string container_header() {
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
    return header + table + names;
}

// Cheap bytes that differ everywhere.
void fill(std::vector<char>& piece, uint64_t& state) {
    for (size_t k = 0; k < piece.size(); k += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&piece[k], &state, 8);
    }
}

void write_all(int fd, const char* bytes, size_t size) {
    if (::write(fd, bytes, size) != static_cast<ssize_t>(size)) throw Failure("cannot write the test NSP");
}

// Writes the NSP and gives the digest of its last NCA's body.
std::string write_nsp(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
    if (!fd) throw Failure("cannot create " + path);
    const std::string header = container_header();
    write_all(fd.get(), header.data(), header.size());
    std::vector<char> piece(kPiece);
    uint64_t state = 88172645463325252ull;
    Sha256 last_body;
    for (int i = 0; i < kNcas; ++i) {
        bench::throw_if_stopped();
        for (uint64_t done = 0; done < kNca; done += piece.size()) {
            fill(piece, state);
            write_all(fd.get(), piece.data(), piece.size());
            if (i != kNcas - 1) continue;
            const size_t skip = done == 0 ? kBodyStart : 0;
            last_body.update(std::string_view(piece.data() + skip, piece.size() - skip));
        }
    }
    return hex_lower(last_body.finish());
}

// OpenSSL's SHA-256 over `bytes` bytes held in memory, in pieces as large as the
// identification's.
void hash_in_memory(const std::vector<char>& buffer, uint64_t bytes) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw Failure("OpenSSL failed");
    for (uint64_t done = 0; done < bytes;) {
        const size_t at = static_cast<size_t>(done % buffer.size());
        const size_t size = static_cast<size_t>(std::min<uint64_t>({kPiece, bytes - done, buffer.size() - at}));
        EVP_DigestUpdate(context, buffer.data() + at, size);
        done += size;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key) {
        if (key == field) return status >> kib ? kib : 0;
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// The system's 1, 5 and 15 minute load averages as /proc/loadavg gives them.
std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

// Starts a new peak of the resident memory from what is resident now.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

int compare() {
    const testing::TempDir dir;
    const std::string nsp = (dir / "addon.nsp").string();
    const std::string digest = write_nsp(nsp);
    const BuildTarget target = load_build_target("[title]\napplication_id = \"0100A5E00B31C000\"\n[dlc]\n\"7\" = \"" +
                                                 digest + "\"\n");

    const uint64_t hashed = kNcas * (kNca - kBodyStart);
    std::vector<char> buffer(kNca);
    uint64_t state = 1;
    fill(buffer, state);
    ChildCommand openssl = system_command("openssl");
    openssl.args({"dgst", "-sha256", nsp}).stdin_null().set_stdout(Stdio::null);

    reset_peak_memory();
    const long resident_before = status_kib("VmRSS:");
    bool found = identify_dlc(nsp, target) == 7u;  // also warms the page cache
    const long peak_growth = status_kib("VmHWM:") - resident_before;

    // The three alternate and the best of each counts, so a busy machine's noise
    // falls on neither side alone.
    double ours = 1e9, in_memory = 1e9, dgst = 1e9;
    for (int round = 0; round < 5; ++round) {
        ours = std::min(ours, seconds_of([&] { found = found && identify_dlc(nsp, target) == 7u; }));
        in_memory = std::min(in_memory, seconds_of([&] { hash_in_memory(buffer, hashed); }));
        dgst = std::min(dgst, seconds_of([&] {
                            auto child = openssl.spawn();
                            if (!child) throw Failure("cannot start openssl: " + child.error());
                            auto status = child->wait();
                            if (!status || !status->success()) throw Failure("openssl dgst failed");
                        }));
    }
    if (!found) throw Failure("the add-on was not identified");

    const double gib = static_cast<double>(hashed) / (1 << 30);
    std::printf("identify_dlc: %.3f s (%.2f GiB/s)\n", ours, gib / ours);
    std::printf("SHA-256 in memory (OpenSSL EVP): %.3f s (%.2f GiB/s)\n", in_memory, gib / in_memory);
    std::printf("openssl dgst -sha256 on the file: %.3f s (%.2f GiB/s)\n", dgst, gib / dgst);
    const std::string load = load_average();
    std::printf("ratio in-memory limit/identify: %.3f (goal >= 0.95 at a load of 0.2-1), load average %s\n",
                in_memory / ours, load.c_str());
    std::printf("ratio openssl dgst/identify: %.3f, load average %s\n", dgst / ours, load.c_str());
    std::printf("peak resident memory while identifying: %ld KiB above its start\n", peak_growth);
    return 0;
}

}  // namespace

int main() { return bench::run_bench("addon_hash_bench", compare); }
