// Linux: localtime_r of the stamp's instant; the zone name is its tz abbreviation at that instant.
#include "windows-shell/context-menu/local_time.h"

#include <ctime>

namespace tavlin::shell {

std::optional<LocalTime> to_local_time(const UtcStamp& utc) {
  std::tm parts{};
  parts.tm_year = utc.year - 1900;
  parts.tm_mon = utc.month - 1;
  parts.tm_mday = utc.day;
  parts.tm_hour = utc.hour;
  parts.tm_min = utc.minute;
  parts.tm_sec = utc.second;
  std::time_t when = timegm(&parts);
  std::tm local{};
  if (when == static_cast<std::time_t>(-1) || !localtime_r(&when, &local)) return std::nullopt;
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_zone ? local.tm_zone : ""};
}

}  // namespace tavlin::shell
