/*
 * Wraps an OpenSSL digest context that is fed in pieces, and builds the one-shot and whole-file
 * helpers on it. The file helper reads from the descriptor's current position, so the caller
 * decides where hashing starts and finds the position moved afterwards.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "base/encoding.h"

namespace tavlin {

void Sha256::Free::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("fatal: SHA-256 is not available");
}

void Sha256::update(std::span<const std::uint8_t> bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

void Sha256::update(std::string_view text) { update(as_bytes(text)); }

Sha256Digest Sha256::digest() {
  Sha256Digest out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx_.get(), out.data(), &length);
  // Finalising ends the context's hash; starting a new one lets the same object be used again,
  // from empty.
  EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
  return out;
}

std::string Sha256::hex_digest() { return to_hex(digest()); }

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.digest();
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return to_hex(sha256(bytes)); }

std::string sha256_hex(std::string_view text) { return sha256_hex(as_bytes(text)); }

std::expected<std::string, std::error_code> sha256_fd(const UniqueFd& fd,
                                                      const std::function<void()>& after_chunk) {
  Sha256 digest;
  // One buffer per thread: zero-filling a fresh 256 KiB for every file costs more than hashing a small one.
  thread_local std::vector<std::uint8_t> buffer(kFileHashChunk);
  for (;;) {
    const auto got = fd.read_some(buffer);
    // A read error discards the partial hash and is returned to the caller.
    if (!got) return std::unexpected(got.error());
    // Zero bytes read means the end of the file.
    if (*got == 0) break;
    // Only the bytes just read are hashed, as the rest of the buffer may hold older content.
    digest.update(std::span<const std::uint8_t>(buffer.data(), *got));
    if (after_chunk) after_chunk();
  }
  return digest.hex_digest();
}

}  // namespace tavlin
