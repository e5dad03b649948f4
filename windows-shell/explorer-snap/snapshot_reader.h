// The extensions' snapshot reader: the last loaded snapshot in one process-wide cache cell per module,
// trusted for 1 second, and look-ups within a budget of 5 ms per call. What cannot be answered in time
// is answered as no entry. Nothing here reports an error: every failure is "nothing".
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "windows-shell/explorer-snap/snapshot_format.h"

namespace tavlin::shell {

using ReaderClock = std::chrono::steady_clock;
using ReaderInstant = ReaderClock::time_point;

inline constexpr std::chrono::seconds kSnapshotFreshFor{1};
inline constexpr std::chrono::milliseconds kCallBudget{5};

// The reader's clock; tests put a fake in its place (null: the steady clock again).
struct ReaderTime {
  virtual ReaderInstant now() const = 0;
};
void set_reader_time(const ReaderTime* time);

// 0 or 1 from explorer-snap.slot in the folder ("1" is 1, any other byte 0); none when unreadable.
std::optional<int> read_snapshot_slot(const std::filesystem::path& folder);

std::shared_ptr<const Snapshot> load_snapshot(std::string_view index_path, ReaderInstant call_start, bool allow_load);
std::optional<EntryFields> lookup_snapshot_entry(std::string_view index_path, std::string_view key,
                                                 bool require_enabled, bool allow_load);
bool snapshot_covers_folder(std::string_view index_path, std::string_view folder_key);

}  // namespace tavlin::shell
