/*
 * Computes SipHash through OpenSSL's MAC interface, either in one call or in pieces. Both ways
 * share the same set-up and the same final step, so they differ only in how the data is fed.
 */
#include "base/siphash.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <stdexcept>

namespace tavlin {

void SipHash13::Free::operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }

namespace {

using MacContext = std::unique_ptr<EVP_MAC_CTX, SipHash13::Free>;

MacContext start(const SipKey& key, int c_rounds, int d_rounds) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  // A failed fetch leaves the context null, which the check below turns into the same exception as
  // a failed init.
  MacContext ctx(mac ? EVP_MAC_CTX_new(mac) : nullptr);
  EVP_MAC_free(mac);  // the context keeps its own reference
  unsigned c = static_cast<unsigned>(c_rounds);
  unsigned d = static_cast<unsigned>(d_rounds);
  // The parameters hold pointers to size, c and d, so these must outlive the init call.
  std::size_t size = 8;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d),
      OSSL_PARAM_construct_end(),
  };
  if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1)
    throw std::runtime_error("fatal: SipHash is not available");
  return ctx;
}

std::uint64_t finish_tag(EVP_MAC_CTX* ctx) {
  std::array<std::uint8_t, 8> tag{};
  std::size_t written = 0;
  if (EVP_MAC_final(ctx, tag.data(), &written, tag.size()) != 1 || written != tag.size())
    throw std::runtime_error("fatal: SipHash did not finish");
  std::uint64_t out = 0;
  // The first byte is the lowest: a tag of 01 02 and six zero bytes gives 0x0201.
  for (std::size_t i = 0; i < tag.size(); ++i) out |= std::uint64_t{tag[i]} << (8 * i);
  return out;
}

}  // namespace

std::uint64_t siphash(const SipKey& key, int c_rounds, int d_rounds, std::span<const std::uint8_t> data) {
  auto ctx = start(key, c_rounds, d_rounds);
  EVP_MAC_update(ctx.get(), data.data(), data.size());
  return finish_tag(ctx.get());
}

SipHash13::SipHash13() : ctx_(start(SipKey{}, 1, 3)) {}

void SipHash13::update(std::span<const std::uint8_t> data) { EVP_MAC_update(ctx_.get(), data.data(), data.size()); }

// Does not start a new hash, so call it once, after the last update.
std::uint64_t SipHash13::finish() { return finish_tag(ctx_.get()); }

}  // namespace tavlin
