// The local time of a UTC stamp with the name of the zone's state at that time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>


namespace tavlin::shell {

struct UtcStamp {
  std::uint16_t year, month, day, hour, minute, second;
};

struct LocalTime {
  int year, month, day, hour, minute;
  std::string zone_name;
};

std::optional<LocalTime> to_local_time(const UtcStamp& utc);

}  // namespace tavlin::shell
