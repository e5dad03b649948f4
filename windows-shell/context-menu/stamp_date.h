// The date a stamp was proven, in local time with the zone's label: "2024-03-05 15:07 CET". The label
// is the one in force at the stamp's own time, so a summer stamp seen in winter keeps its summer label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "windows-shell/context-menu/local_time.h"

namespace tavlin::shell {

// "YYYY-MM-DDThh:mm:ss" (or a space for the T), then optional fraction digits, then nothing, "Z" or
// "+00:00"; the second may be 60 (kept at 59). None for anything else.
std::optional<UtcStamp> parse_proven_on(std::string_view text);
// The label of a zone name: the initials of its words (those starting with "(" left out), or the
// name itself when it is one word: "W. Europe Standard Time" gives "WEST", "CET" stays "CET".
std::string zone_label(std::string_view zone_name);
// The local date text of the stamp, or none when it does not parse.
std::optional<std::string> stamp_date(std::string_view proven_on);

}  // namespace tavlin::shell
