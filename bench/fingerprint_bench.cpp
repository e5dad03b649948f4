// Throughput of sha256_file (idle pacer) against a plain OpenSSL SHA-256 loop over the same cached
// file, read in the same chunk size. Prints: fingerprint_vs_raw_sha256 RATIO (ours / baseline).
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "bench/bench_timing.h"
#include "core/index/fingerprint.h"
#include "testing/temp_dir.h"

namespace {

constexpr std::size_t kFileSize = 256u << 20;

std::string raw_sha256(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open the bench file");
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<unsigned char> buffer(tavlin::index::kHashChunkSize);
  ssize_t got;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) EVP_DigestUpdate(ctx, buffer.data(), got);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, out, &length);
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  return tavlin::to_hex({out, length});
}

}  // namespace

int main() {
  tavlin::testing::TempDir dir;
  const auto file = dir / "big.bin";
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t written = 0; written < kFileSize; written += block.size()) out.write(block.data(), block.size());
  }
  const std::string expected = raw_sha256(file);  // also brings the file into the page cache

  tavlin::index::IdlePacer pacer;
  double ours = 1e9, baseline = 1e9;
  for (int round = 0; round < 5; ++round) {
    ours = std::min(ours, tavlin::bench::seconds_to_run([&] {
      auto digest = tavlin::index::sha256_file(file, pacer);
      if (!digest || *digest != expected) throw std::runtime_error("fingerprint mismatch");
    }));
    baseline = std::min(baseline, tavlin::bench::seconds_to_run([&] {
      if (raw_sha256(file) != expected) throw std::runtime_error("baseline mismatch");
    }));
  }
  // Throughput ratio: the same bytes, so it is the inverse of the time ratio.
  std::printf("fingerprint_vs_raw_sha256 %.3f\n", baseline / ours);
  return 0;
}
