/*
 * Wraps an OpenSSL EVP digest context in Sha256. The constructor starts a SHA-256 digest, update
 * feeds it and finish ends it. sha256 drives it over a string, and sha256_of_file_range drives it
 * over pieces streamed by read_range_ahead. hex_lower prints any bytes, such as a digest.
 */
#include "common/sha256.h"

#include "common/read_ahead.h"

#include <cstdint>
#include <stdexcept>

#include <openssl/evp.h>

namespace orvex {
namespace {

EVP_MD_CTX* as_context(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

// The context is held as void* behind this deleter, which keeps OpenSSL types out of the header.
void Sha256::Free::operator()(void* context) const { EVP_MD_CTX_free(as_context(context)); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    // Only fails when memory runs out.
    if (!context_ || EVP_DigestInit_ex(as_context(context_.get()), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

void Sha256::update(std::span<const uint8_t> bytes) {
    EVP_DigestUpdate(as_context(context_.get()), bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) {
    EVP_DigestUpdate(as_context(context_.get()), bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(as_context(context_.get()), digest.data(), &size);
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

std::optional<Sha256Digest> sha256_of_file_range(int fd, uint64_t offset, uint64_t length) {
    Sha256 hash;
    // On a failed read the partial hash is dropped, so no digest of a part of the range is
    // returned.
    if (!read_range_ahead(fd, offset, length, [&](std::span<const uint8_t> piece) { hash.update(piece); }))
        return std::nullopt;
    return hash.finish();
}

std::string hex_lower(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        // The high nibble comes first: byte 0xA5 gives "a5".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace orvex
