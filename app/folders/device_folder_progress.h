// The census results the device-folders loop keeps for every device folder (read by the reports and
// by the watched-folder list), the set of folders whose census runs, and the status line of a
// watched folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/guarded.h"
#include "core/service/device_folder_report.h"

namespace tavlin::app {

using ProgressState = service::DeviceFolderState;

struct FolderProgress {
  std::optional<std::int64_t> last_change_unix;
  std::optional<std::chrono::steady_clock::time_point> last_checked;
  std::uint64_t read = 0;
  std::uint64_t total = 0;
  std::uint64_t skipped = 0;
  ProgressState state = ProgressState::Indexing;
};

struct DeviceFolderTables {
  Guarded<std::map<std::string, FolderProgress>> progress{"folder progress"};
  // At most one census per folder key runs; a key is here from the request to the stored result.
  Guarded<std::set<std::string>> readers_running{"readers running"};
};

// The process-wide tables: one device-folders loop runs per process, and the watched-folder list
// reads them from a window command, which has only the shared state, and that state does not know
// the device folders. The loop's thread and its census threads write them; the command thread reads.
DeviceFolderTables& device_folder_tables();

// "{} files, watched", "Reading {} of {} files" or the error text.
std::string folder_status_line(ProgressState state, std::uint64_t read, std::uint64_t total);
// The line of a folder key, "Reading 0 of 0 files" when the table holds none. Takes the progress lock.
std::string folder_status_line(DeviceFolderTables& tables, const std::string& folder_key);

}  // namespace tavlin::app
