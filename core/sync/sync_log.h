// The sync diary `sync.log`: one UTC-dated line per event, moved aside to `sync.log.1` when the
// next line would pass 1 MiB. Appending never reports a failure: a log that cannot be written
// must not disturb the work it describes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tavlin::sync {

inline constexpr std::uint64_t kSyncLogCap = 1'048'576;

struct SyncLog {
  std::filesystem::path path;
  std::uint64_t cap = kSyncLogCap;
  // Serialises one append with its rotation. A plain mutex: a thread that failed while holding it
  // leaves nothing half-done that the next append could trip over.
  std::mutex lock;
};

// The log `sync.log` in the folder; touches no file. Shared by every writer of the sync core.
std::shared_ptr<SyncLog> sync_log_open(const std::filesystem::path& folder);
void sync_log_append(SyncLog& log, std::string_view message) noexcept;
// "YYYY-MM-DD HH:MM:SSZ" in UTC, proleptic Gregorian calendar.
std::string utc_timestamp(std::int64_t seconds);

}  // namespace tavlin::sync
