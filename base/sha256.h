// SHA-256 through OpenSSL's EVP interface, as 64 lower-case hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/unique_fd.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace tavlin {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 for content read in pieces.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  Sha256Digest digest();
  std::string hex_digest();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const;
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

inline constexpr std::size_t kFileHashChunk = 262'144;
// The fingerprint of what an open file holds from its current position to its end, read in chunks of
// kFileHashChunk; `after_chunk` is called after each non-empty chunk (a pacer's pause).
std::expected<std::string, std::error_code> sha256_fd(const UniqueFd& fd,
                                                      const std::function<void()>& after_chunk = {});

}  // namespace tavlin
