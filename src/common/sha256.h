#pragma once
// SHA-256 through OpenSSL's EVP interface, which picks the CPU's SHA instructions
// when there are any.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvex {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void update(std::span<const uint8_t> bytes);
    void update(std::string_view bytes);
    // Ends the digest; the object is not used afterwards.
    Sha256Digest finish();

private:
    struct Free {
        void operator()(void* context) const;
    };
    std::unique_ptr<void, Free> context_;
};

Sha256Digest sha256(std::string_view bytes);

// The digest of `length` bytes of an open file from `offset`, read in large pieces
// ahead of the hashing.
// The end of the file stops the stream early without error (the digest is then
// that of the shorter run); a read error, or an offset beyond what the system can
// address, gives none.
std::optional<Sha256Digest> sha256_of_file_range(int fd, uint64_t offset, uint64_t length);

// Two lower-case hexadecimal digits per byte, in order, no separators.
std::string hex_lower(std::span<const uint8_t> bytes);

}  // namespace orvex
