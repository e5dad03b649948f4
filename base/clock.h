// Wall-clock time as whole Unix seconds and the local calendar day used for day holds.
#pragma once

#include <cstdint>
#include <string>

namespace tavlin {

// Whole seconds since 1970-01-01 UTC; 0 when the clock reads a time before 1970.
std::int64_t now_unix();

struct DayClock {
  std::string day;            // local calendar date, "YYYY-MM-DD"
  std::int64_t now_unix = 0;  // the same instant, UTC seconds
  int minute_of_day = 0;      // local hour * 60 + local minute, 0 to 1439
};

DayClock local_day_clock();

// The UTC date and time of an instant as "YYYY-MM-DD", the separator, "HH:MM:SSZ".
std::string utc_text(std::int64_t unix_seconds, char date_time_separator);
// The DayClock of a given instant in local time.
DayClock day_clock_at(std::int64_t unix_seconds);

}  // namespace tavlin
