#include "core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tavlin {

std::int64_t now_unix() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return seconds < 0 ? 0 : seconds;
}

DayClock day_clock_at(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char day[40];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return DayClock{day, unix_seconds, local.tm_hour * 60 + local.tm_min};
}

DayClock local_day_clock() { return day_clock_at(now_unix()); }

}  // namespace tavlin
