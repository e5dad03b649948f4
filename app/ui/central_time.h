// Stamp times as US Central time on a 12-hour clock, whatever this computer's own zone: the US
// daylight-saving rule is written here, so the text never depends on the system's zone database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavlin::app {

// "MM-DD h:mm AM" (with " CST" or " CDT" when asked); none outside the years -9999 to 9999.
std::optional<std::string> central_time_text(std::int64_t unix_seconds, bool with_zone);
// The stamp's time alone when it falls on now's Central day, else its date and time; empty when the
// stamp cannot be shown. `now_unix` is 0 when the clock reads before 1970.
std::string short_stamp_time(std::int64_t stamp_unix, std::int64_t now_unix);

}  // namespace tavlin::app
