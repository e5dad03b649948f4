// The device-folder report: what this computer tells the user's other devices about the folders it
// looks after (the Tavlin folder and every watched folder), the pacing gate that decides when it is
// worth posting again, the reading of the service's reply, the folder keys, and the count of a
// folder's files that feeds the figures.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/sqlite.h"

namespace tavlin::service {

enum class DeviceFolderKind { Sync, Watched };
enum class DeviceFolderState { Indexing, Watched, Paused, Error };

struct DeviceFolder {
  std::string folder_key;
  std::string label;
  std::optional<std::string> last_change_at;  // time text; JSON null when unknown
  std::uint64_t read = 0;
  std::uint64_t total = 0;
  std::uint64_t skipped = 0;  // not sent per folder
  DeviceFolderKind kind = DeviceFolderKind::Watched;
  DeviceFolderState state = DeviceFolderState::Indexing;
};

inline constexpr std::size_t kMaxReportedFolders = 50;
inline constexpr std::string_view kSyncFolderKeyPref = "device_folder_key_sync";

// What became of one report post (the tree report shares it).
struct ReportOutcome {
  struct Accepted {};
  struct Refused {
    std::string text;
  };
  struct SignedOut {};
  struct TryLater {};
  std::variant<Accepted, Refused, SignedOut, TryLater> kind;
};

using ReportClock = std::chrono::steady_clock;

struct FolderReportGate {
  std::optional<std::string> last_set;
  std::optional<std::string> last_content;
  std::optional<std::string> last_credential;
  std::optional<ReportClock::time_point> last_sent_at;
  std::optional<std::string> refused_set;
  std::optional<std::string> refused_credential;
  std::uint32_t failures = 0;
  std::optional<ReportClock::time_point> retry_at;
};

struct FolderCount {
  bool has_change = false;
  std::int64_t last_change_unix = 0;
  std::uint64_t total = 0;
  std::uint64_t skipped = 0;
};

// progress(files done, files known so far)
using CountProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

nlohmann::json device_folder_json(const DeviceFolder& folder);
nlohmann::json build_device_folder_report(std::string_view reported_at, const std::vector<DeviceFolder>& folders,
                                          std::uint64_t waiting_count, std::uint64_t unreadable_count);

// Key, label, kind and state of each folder: what makes the folder set.
std::string folder_set_signature(const std::vector<DeviceFolder>& folders);
// Everything the report sends per folder, and the skipped sum.
std::string folder_content_signature(const std::vector<DeviceFolder>& folders);

bool should_send_folder_report(const FolderReportGate& gate, ReportClock::time_point now,
                               const std::vector<DeviceFolder>& folders, std::optional<std::string_view> credential);
void record_folder_report_outcome(FolderReportGate& gate, ReportClock::time_point now,
                                  const std::vector<DeviceFolder>& folders, std::string_view credential,
                                  const ReportOutcome& outcome);

// 2xx Accepted; 400 Refused with the reply's "error" text (else "unknown"); 401/403 SignedOut; else TryLater.
ReportOutcome classify_report_reply(std::uint16_t status, const nlohmann::json& body);

// "k" and the 32 hex digits of a new random UUID.
std::string new_folder_key();
// The Tavlin folder's key, kept in the preferences; made and stored on first use (a failure to store
// it is ignored, and the next call makes another).
std::string sync_folder_key(const Connection& index);

// Counts the files of a folder to any depth, without following links, leaving out what the path
// rules leave out (skipped folders are not entered, their files count as skipped). Fails only when
// the folder itself cannot be listed.
std::expected<FolderCount, std::error_code> count_folder_files(const std::filesystem::path& folder,
                                                               const CountProgress& progress);
// The files below a folder, links dropped and not entered.
std::uint64_t count_files_under(const std::filesystem::path& folder);

}  // namespace tavlin::service
