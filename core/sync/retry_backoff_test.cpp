/*
 * Checks the wait and the counter's next value together, first for chosen counters and then over a
 * run of faults.
 */
#include "core/sync/retry_backoff.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tavlin::sync {
namespace {

TEST(RetryBackoff, Table) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Counter 6 is the first to meet the cap: 5 << 6 = 320, cut to 300. Counters 10 and 11 lie at
  // and past the exponent's limit, and kMax must stay put instead of wrapping to 0.
  const struct {
    std::uint32_t counter;
    std::uint64_t wait;
    std::uint32_t after;
  } cases[] = {{0, 5, 1},       {1, 10, 2},      {2, 20, 3},        {3, 40, 4},       {4, 80, 5},
               {5, 160, 6},     {6, 300, 7},     {10, 300, 11},     {11, 300, 12},    {kMax - 1, 300, kMax},
               {kMax, 300, kMax}};
  for (const auto& c : cases) {
    std::uint32_t counter = c.counter;
    EXPECT_EQ(backoff_next(counter), c.wait) << c.counter;
    EXPECT_EQ(counter, c.after) << c.counter;
  }
}

TEST(RetryBackoff, ConsecutiveFaultsFromAFreshCounter) {
  std::uint32_t counter = 0;
  std::vector<std::uint64_t> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(backoff_next(counter));
  EXPECT_EQ(waits, (std::vector<std::uint64_t>{5, 10, 20, 40, 80, 160, 300, 300}));
}

}  // namespace
}  // namespace tavlin::sync
