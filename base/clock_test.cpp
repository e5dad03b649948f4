/*
 * Checks the local day under a fixed UTC zone, then that the real clock reads past a known
 * instant.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tavlin {
namespace {

TEST(Clock, DayClockFollowsLocalTime) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv gave.
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  DayClock at = day_clock_at(1767225540);  // 2025-12-31 23:59:00 UTC
  EXPECT_EQ(at.day, "2025-12-31");
  EXPECT_EQ(at.minute_of_day, 1439);
  EXPECT_EQ(at.now_unix, 1767225540);
  EXPECT_EQ(day_clock_at(0).day, "1970-01-01");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // Makes the C library take up the restored zone.
  tzset();
  EXPECT_GT(now_unix(), 1700000000);
}

}  // namespace
}  // namespace tavlin
