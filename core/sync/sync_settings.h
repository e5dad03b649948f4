// The settings the sync worker reads from the preferences on every turn of its loop: the mass-delete
// threshold, the metered pause and the bandwidth caps. Every unreadable value falls back to its
// default; nothing is reported.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "base/sqlite.h"

namespace tavlin::sync {

inline constexpr std::uint64_t kDefaultMassDeleteThreshold = 20;
inline constexpr std::uint64_t kNoMassDeleteLimit = std::numeric_limits<std::uint64_t>::max();

struct SyncSettings {
  std::uint64_t mass_delete_threshold = kDefaultMassDeleteThreshold;
  bool pause_on_metered = false;
  std::uint32_t upload_kbit_per_sec = 0;  // 0: no cap
  std::uint32_t download_kbit_per_sec = 0;
};

SyncSettings read_sync_settings(const Connection& index);

// A stored rate in kilobytes per second as the limiter's kilobits per second: 0 (no cap) for none,
// empty, 0, "none", "no limit" or anything that is not an unsigned 32-bit number.
std::uint32_t rate_kbit_per_sec(std::optional<std::string_view> stored_kbytes);

}  // namespace tavlin::sync
