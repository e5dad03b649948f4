// Paces file contents to the person's upload and download caps. Each lane hands out back-to-back
// time slots: a transfer reserves a slot for its bytes and sleeps until the slot begins, so the
// lane's average never passes its cap while a transfer after a quiet spell starts at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/guarded.h"

namespace tavlin::sync {

enum class Lane { Upload, Download };

struct RateLane {
  Guarded<std::uint64_t> next_free_ms{"bandwidth lane", 0};
  std::atomic<std::uint32_t> rate_kbps{0};  // kilobits per second = bits per millisecond; 0 is no cap
};

// Milliseconds since the limiter was built.
using LimiterClock = std::function<std::uint64_t()>;
using LimiterSleeper = std::function<void(std::chrono::nanoseconds)>;

struct BandwidthLimiter {
  LimiterClock clock;
  LimiterSleeper sleeper;
  RateLane upload;
  RateLane download;
};

// A limiter on the real monotonic clock and sleep, with no cap on either lane.
std::shared_ptr<BandwidthLimiter> limiter_new();
// The same with a clock and a sleeper of the caller's (tests, benchmarks).
std::shared_ptr<BandwidthLimiter> limiter_with(LimiterClock clock, LimiterSleeper sleeper);

// The real clock and sleeper that limiter_new installs.
LimiterClock limiter_clock_ms();
void limiter_sleep(std::chrono::nanoseconds duration);

// Rates in kilobits per second (eight times a preference in kilobytes per second).
void set_rates(BandwidthLimiter& limiter, std::uint32_t upload_kbps, std::uint32_t download_kbps);
// Reserves the lane for the bytes and returns when the reserved slot begins.
void limiter_reserve(BandwidthLimiter& limiter, Lane lane, std::uint64_t bytes);
// Paces a downloaded piece before it is written.
void pace_download(BandwidthLimiter& limiter, std::uint64_t bytes);

}  // namespace tavlin::sync
