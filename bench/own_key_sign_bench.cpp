// One page of 500 stamp records signed the way the signing step does (key read once from the
// credential store, signing texts, encoded signatures), against 500 bare ECDSA P-256 signatures
// with a parsed key. Needs a Secret Service (scripts/bench runs it in a private session).
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/account/own_key.h"
#include "bench/bench_timing.h"
#include "core/service/own_key.h"

namespace {

constexpr int kRecords = 500;
constexpr const char* kService = "tavlin-bench-own-key";

double raw_ecdsa_seconds() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  const std::string text = "tavlin-owner-sig-v1:record:" + std::string(64, 'a');
  const double seconds = tavlin::bench::seconds_to_run([&] {
    for (int i = 0; i < kRecords; ++i) {
      std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
      unsigned char sig[80];
      size_t length = sizeof sig;
      EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key);
      EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
  });
  EVP_PKEY_free(key);
  return seconds;
}

}  // namespace

int main() {
  using namespace tavlin;
  if (!service::store_own_key(kService, service::new_own_key_document())) {
    std::fprintf(stderr, "own_key_sign_bench: no credential store\n");
    return 1;
  }
  std::vector<service::UnsignedRecord> records;
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    records.push_back({"r" + n, std::string(64 - n.size(), 'a') + n});
  }
  std::size_t made = 0;
  double ours = 1e9;
  double baseline = 1e9;
  for (int round = 0; round < 5; ++round) {
    ours = std::min(ours, bench::seconds_to_run([&] { made = app::sign_record_page(records, kService).size(); }));
    baseline = std::min(baseline, raw_ecdsa_seconds());
  }
  (void)service::delete_own_key(kService);
  if (made != static_cast<std::size_t>(kRecords)) return 1;
  std::printf("own_key_sign_page_vs_raw_ecdsa %.3f\n", ours / baseline);
  return 0;
}
