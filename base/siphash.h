// SipHash over OpenSSL's SIPHASH MAC with a 64-bit result. The rounds are parameters because the
// published test vectors are for SipHash-2-4, while the program's activity signature uses 1-3.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace tavlin {

using SipKey = std::array<std::uint8_t, 16>;

// The 8-byte tag read as a little-endian number, as SipHash defines its output.
std::uint64_t siphash(const SipKey& key, int c_rounds, int d_rounds, std::span<const std::uint8_t> data);

// Incremental SipHash-1-3 under the all-zero key.
class SipHash13 {
 public:
  SipHash13();
  void update(std::span<const std::uint8_t> data);
  std::uint64_t finish();

  struct Free {
    void operator()(EVP_MAC_CTX* ctx) const;
  };

 private:
  std::unique_ptr<EVP_MAC_CTX, Free> ctx_;
};

}  // namespace tavlin
