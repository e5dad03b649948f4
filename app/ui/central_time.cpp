/*
 * Turns Unix seconds into US Central text by shifting the instant five or six hours, then
 * splitting it into date and clock parts. The shift is chosen by comparing UTC instants, so the
 * local hour that repeats in autumn is never ambiguous. short_stamp_time works on the finished
 * texts and cuts them at the first space.
 */
#include "app/ui/central_time.h"

#include <chrono>
#include <cstdio>

namespace tavlin::app {

namespace {

using namespace std::chrono;

constexpr std::int64_t kFirstSecond = -377'705'116'800;  // -9999-01-01 00:00:00 UTC
constexpr std::int64_t kEndSecond = 253'402'300'800;     // 10000-01-01 00:00:00 UTC

// The n-th Sunday of the month at the given UTC hour.
sys_seconds nth_sunday(year y, month m, unsigned n, int utc_hour) {
  // For March 2024 and n = 2 this is March 10, so daylight time starts at 08:00 UTC that day.
  const sys_days day{year_month_weekday{y / m / Sunday[n]}};
  return day + hours(utc_hour);
}

bool is_daylight(sys_seconds instant) {
  // The UTC year runs ahead of the Central one for a few hours at New Year, but standard time
  // holds on both sides, so the answer is the same.
  const year y = year_month_day{floor<days>(instant)}.year();
  // 2:00 standard time is 08:00 UTC; 2:00 daylight time is 07:00 UTC.
  return instant >= nth_sunday(y, March, 2, 8) && instant < nth_sunday(y, November, 1, 7);
}

}  // namespace

std::optional<std::string> central_time_text(std::int64_t unix_seconds, bool with_zone) {
  if (unix_seconds < kFirstSecond || unix_seconds >= kEndSecond) return std::nullopt;
  const sys_seconds instant{seconds(unix_seconds)};
  const bool daylight = is_daylight(instant);
  const sys_seconds local = instant + hours(daylight ? -5 : -6);
  const sys_days day = floor<days>(local);
  const year_month_day date{day};
  // The shift can leave the range checked above: the first second allowed, less six hours, falls
  // in the year -10000.
  if (date.year() < year(-9999) || date.year() > year(9999)) return std::nullopt;
  const hh_mm_ss<seconds> time{local - day};
  const auto hour = static_cast<unsigned>(time.hours().count());
  // Hours 0 and 12 both read as 12, and 13 reads as 1.
  const unsigned twelve = hour % 12 == 0 ? 12 : hour % 12;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u-%02u %u:%02u %s", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), twelve, static_cast<unsigned>(time.minutes().count()),
                hour < 12 ? "AM" : "PM");
  std::string text = buffer;
  if (with_zone) text += daylight ? " CDT" : " CST";
  return text;
}

std::string short_stamp_time(std::int64_t stamp_unix, std::int64_t now_unix) {
  const auto stamp = central_time_text(stamp_unix, false);
  if (!stamp) return {};
  const auto now = central_time_text(now_unix, false);
  // Without a readable now there is no day to compare with, so the date stays in the text.
  if (!now) return *stamp;
  const auto first_word = [](const std::string& text) { return text.substr(0, text.find(' ')); };
  if (first_word(*stamp) == first_word(*now)) return stamp->substr(stamp->find(' ') + 1);
  return *stamp;
}

}  // namespace tavlin::app
