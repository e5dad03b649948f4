// Sends 4 MiB through one upload lane capped at 1,000 KB/s in 64 KiB chunks, on the real clock
// with real sleeps, and prints the measured rate divided by the cap.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/sync/bandwidth_limiter.h"

int main() {
  using namespace tavlin::sync;
  constexpr std::uint64_t kTotal = 4 * 1024 * 1024;
  constexpr std::uint64_t kChunk = 64 * 1024;
  constexpr std::uint32_t kKilobytesPerSecond = 1000;
  constexpr double kCapBytesPerSecond = kKilobytesPerSecond * 1000.0;

  auto limiter = limiter_new();
  set_rates(*limiter, kKilobytesPerSecond * 8, 0);

  std::vector<char> source(kChunk, 'x');
  std::vector<char> sink(kChunk);
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t sent = 0; sent < kTotal; sent += kChunk) {
    limiter_reserve(*limiter, Lane::Upload, kChunk);
    std::memcpy(sink.data(), source.data(), kChunk);  // stands in for handing the chunk to the socket
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("limiter_rate_accuracy %.4f\n", kTotal / seconds / kCapBytesPerSecond);
  return sink[0] == 'x' ? 0 : 1;
}
