// What the watch loop's stamping steps share: the shared state, the loop's own service client, the
// clocks (injected by tests), the output lines, the snapshot set-up and the shell's change notice,
// with the process-long memory of the gone-files report and the name backfill. Also the folders
// with their labels that proof records and the status window name files by.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/stamping/snapshot_steps.h"
#include "app/state/app_state.h"
#include "app/state/output_lines.h"
#include "base/clock.h"
#include "base/guarded.h"
#include "core/index/folder_tables.h"
#include "core/service/service_client.h"

namespace tavlin::app {

// Kept from one service step to the next for the life of the process.
struct StampingMemory {
  std::int64_t retire_not_before = 0;  // Unix seconds
  Guarded<std::map<std::filesystem::path, std::int64_t>> backfill_wait{"name backfill wait"};
};

struct StampingContext : OutputLines {
  std::shared_ptr<AppState> state;
  service::ServiceClient client;
  std::function<DayClock()> day_clock = local_day_clock;
  std::function<std::int64_t()> now_unix = tavlin::now_unix;
  SnapshotSetup snapshot;
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> notify_updated;
  std::shared_ptr<StampingMemory> memory = std::make_shared<StampingMemory>();
};

// The Tavlin folder, the watched folders with their own labels, then the Orvik Folders, each of the
// other two labelled by its folder's name; a group that cannot be read is left out.
std::vector<index::WatchedFolder> labelled_folders(const Connection& index);

// The copied credential; none when signed out.
std::optional<std::string> copy_credential(AppState& state);
// A failed call says offline only when it could not reach the service.
void note_failed_call(AppState& state, std::string_view error_text);

}  // namespace tavlin::app
