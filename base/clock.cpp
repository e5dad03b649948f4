/*
 * Turns Unix seconds into calendar text: local days through the C library, UTC text by integer
 * arithmetic that needs no time zone data.
 */
#include "base/clock.h"

#include <chrono>
#include <cinttypes>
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
  // tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return DayClock{day, unix_seconds, local.tm_hour * 60 + local.tm_min};
}

DayClock local_day_clock() { return day_clock_at(now_unix()); }

std::string utc_text(std::int64_t unix_seconds, char date_time_separator) {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t second_of_day = unix_seconds % 86400;
  // Division rounds toward zero, so times before 1970 need a step back: -1 gives day 0 and second
  // -1, which become day -1 and 86399, or 23:59:59 on 1969-12-31.
  if (second_of_day < 0) {
    second_of_day += 86400;
    days -= 1;
  }
  // Civil date from the day number: eras of 400 years counted from 0000-03-01.
  const std::int64_t z = days + 719468;
  // Rounds down for negative day numbers too, which keeps day_of_era within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0, which puts the leap day at the year's end. For instant 0,
  // day_of_year is 306, mp is 10 and the day is 1, giving January.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year: 369 + 1600 + 1 = 1970.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "%c%02" PRId64 ":%02" PRId64 ":%02" PRId64 "Z",
                year, month, day, date_time_separator, second_of_day / 3600, second_of_day / 60 % 60,
                second_of_day % 60);
  return text;
}

}  // namespace tavlin
