// The device-folders loop's records: its folders, what one iteration reaches outside its own state,
// and the state the loop keeps from one iteration to the next.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/folders/device_folder_progress.h"
#include "app/state/app_state.h"
#include "core/service/device_folder_report.h"
#include "core/service/device_tree_report.h"
#include "core/service/service_client.h"
#include "platform/files/file_watcher.h"

namespace tavlin::app {

struct DeviceFolder {
  std::string folder_key;
  std::string label;
  std::filesystem::path path;
  service::DeviceFolderKind kind = service::DeviceFolderKind::Watched;
};

// Starts a detached thread, or says why it could not.
using ThreadStarter = std::function<std::expected<void, std::string>(std::function<void()> body)>;

// The request passes, each run on a thread of its own; an empty one is skipped.
struct RequestPasses {
  std::function<void(bool forced)> folder_requests;
  std::function<void(bool forced)> file_requests;
  // Answers true when the service asks for a hold.
  std::function<bool()> kept_copies;
};

// Everything an iteration reaches outside its own state.
struct DeviceFoldersWorld {
  std::shared_ptr<AppState> state;
  DeviceFolderTables* tables = nullptr;
  MonotonicNow monotonic;
  std::function<std::int64_t()> unix_now;
  ThreadStarter start_thread;
  RequestPasses passes;
  service::ServiceClient client;
};

struct PassFlags {
  std::atomic<bool> folder_busy{false};
  std::atomic<bool> file_busy{false};
  std::atomic<bool> kept_busy{false};
  std::atomic<bool> kept_hold{false};
};

using SteadyTime = std::chrono::steady_clock::time_point;

// The loop's change watcher: registrations by folder, and the events waiting, taken without waiting.
struct FolderWatch {
  std::function<std::expected<void, std::string>(const std::filesystem::path& folder)> watch;
  std::function<void(const std::filesystem::path& folder)> unwatch;
  std::function<std::optional<platform::WatchItem>()> next;
};

struct DeviceFoldersLoop {
  std::optional<FolderWatch> watcher;  // none when it could not start
  std::map<std::string, std::filesystem::path> registry;
  std::map<std::string, SteadyTime> change_times;
  std::optional<std::filesystem::path> tavlin_path;
  bool pending_report = false;
  service::FolderReportGate folder_report;
  service::TreeReportGate tree_report;
  std::shared_ptr<PassFlags> flags = std::make_shared<PassFlags>();
  std::optional<SteadyTime> last_folder_requests, last_file_requests, last_kept_copies, kept_hold_until;
  // The folders as last listed, and where the index stood then.
  std::vector<DeviceFolder> folders;
  std::optional<IndexRevision> folders_listed_at;
};

}  // namespace tavlin::app
