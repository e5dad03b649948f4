// The stamp's local time on Windows: GetTimeZoneInformation and SystemTimeToTzSpecificLocalTime. The
// label is the daylight name when the converted time's offset is the daylight offset, so it follows
// the zone's state at the stamp's time, not at the time of the call.
#include <windows.h>

#include "base/utf8.h"
#include "windows-shell/context-menu/local_time.h"

namespace tavlin::shell {
namespace {

std::int64_t minutes_of(const SYSTEMTIME& t) {
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  std::uint64_t ticks = static_cast<std::uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 600000000ULL);
}

std::string name_of(const WCHAR (&name)[32]) {
  std::size_t n = 0;
  while (n < 32 && name[n] != 0) ++n;
  return utf8_from_utf16(std::u16string(name, name + n));
}

}  // namespace

std::optional<LocalTime> to_local_time(const UtcStamp& utc) {
  SYSTEMTIME in{utc.year, utc.month, 0, utc.day, utc.hour, utc.minute, utc.second, 0};
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(&zone, &in, &local)) return std::nullopt;
  // Bias is UTC minus local, in minutes: standard is Bias + StandardBias, daylight Bias + DaylightBias.
  std::int64_t bias = minutes_of(in) - minutes_of(local);
  bool daylight = zone.DaylightDate.wMonth != 0 && bias == zone.Bias + zone.DaylightBias &&
                  zone.DaylightBias != zone.StandardBias;
  return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                   name_of(daylight ? zone.DaylightName : zone.StandardName)};
}

}  // namespace tavlin::shell
