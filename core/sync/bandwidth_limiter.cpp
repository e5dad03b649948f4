/*
 * Paces each lane through one number, the time at which its last reserved slot ends. A reservation
 * moves that number on under the lane's lock, then sleeps outside it until its own slot begins.
 */
#include "core/sync/bandwidth_limiter.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace tavlin::sync {

LimiterClock limiter_clock_ms() {
  return [start = std::chrono::steady_clock::now()] {
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  };
}

void limiter_sleep(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

std::shared_ptr<BandwidthLimiter> limiter_new() { return limiter_with(limiter_clock_ms(), limiter_sleep); }

std::shared_ptr<BandwidthLimiter> limiter_with(LimiterClock clock, LimiterSleeper sleeper) {
  auto limiter = std::make_shared<BandwidthLimiter>();
  limiter->clock = std::move(clock);
  limiter->sleeper = std::move(sleeper);
  return limiter;
}

// Slots already reserved keep their times; a new rate counts from the next reservation.
void set_rates(BandwidthLimiter& limiter, std::uint32_t upload_kbps, std::uint32_t download_kbps) {
  limiter.upload.rate_kbps.store(upload_kbps);
  limiter.download.rate_kbps.store(download_kbps);
}

void limiter_reserve(BandwidthLimiter& limiter, Lane lane, std::uint64_t bytes) {
  RateLane& rate_lane = lane == Lane::Upload ? limiter.upload : limiter.download;
  // Read once, so the zero test and the division see the same rate even if set_rates runs
  // meanwhile.
  const std::uint64_t rate = rate_lane.rate_kbps.load();
  std::uint64_t wait = 0;
  {
    auto next_free = rate_lane.next_free_ms.lock();
    // Read under the lock, so time spent waiting for the lock is counted.
    const std::uint64_t now = limiter.clock();
    if (bytes != 0 && rate != 0) {
      // A busy lane queues the slot behind the last one; an idle lane starts now, with no credit
      // for the quiet time.
      const std::uint64_t start = std::max(*next_free, now);
      const std::uint64_t bits = bytes * 8;
      // Rounds up: 1 byte at 3 kbps is 8 bits, 8 / 3 leaves a rest, so 3 ms.
      const std::uint64_t duration = bits / rate + (bits % rate != 0 ? 1 : 0);
      *next_free = start + duration;
      wait = start - now;
    }
  }
  // The lane is free for others while this transfer waits for its slot.
  if (wait > 0) limiter.sleeper(std::chrono::seconds(wait / 1000) + std::chrono::nanoseconds((wait % 1000) * 1'000'000));
}

void pace_download(BandwidthLimiter& limiter, std::uint64_t bytes) { limiter_reserve(limiter, Lane::Download, bytes); }

}  // namespace tavlin::sync
