// The sync engine's shared status record and the board that holds it, and the writer of
// `sync-status.json` (the state and the file in flight, for outside readers and support).
// The board's lock is held only to copy or swap the record; a poisoned board ends the process.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/guarded.h"

namespace tavlin::sync {

enum class DeleteDirection : std::uint8_t { LocalToWeb, WebToLocal };

// Reasons for a pause.
struct MassDelete {
  DeleteDirection direction = DeleteDirection::LocalToWeb;
  std::uint64_t count = 0;
  std::vector<std::string> files;  // relative paths of the deleted files
  bool operator==(const MassDelete&) const = default;
};
struct ByPerson {
  bool operator==(const ByPerson&) const = default;
};
struct Metered {
  bool operator==(const Metered&) const = default;
};
using PauseReason = std::variant<MassDelete, ByPerson, Metered>;

// A file that needs the person.
struct FailureItem {
  std::string path;  // relative, slash-separated; empty for a notice about no file
  std::string reason;
  std::optional<std::string> web_copy;  // the name the web's copy was kept under, for a conflict
  bool operator==(const FailureItem&) const = default;
};

// The states of the engine.
struct UpToDate {
  bool operator==(const UpToDate&) const = default;
};
struct Syncing {
  std::uint64_t count = 1;  // files still to handle
  bool operator==(const Syncing&) const = default;
};
struct Paused {
  PauseReason reason;
  bool operator==(const Paused&) const = default;
};
struct Offline {
  bool operator==(const Offline&) const = default;
};
struct SignedOut {
  bool operator==(const SignedOut&) const = default;
};
struct NeedsAttention {
  std::vector<FailureItem> files;
  bool operator==(const NeedsAttention&) const = default;
};
struct Stopped {
  std::string reason;  // the message shown to the person
  bool operator==(const Stopped&) const = default;
};
using SyncState = std::variant<UpToDate, Syncing, Paused, Offline, SignedOut, NeedsAttention, Stopped>;

// The file in flight.
struct Transfer {
  std::string name;
  std::uint64_t sent = 0;
  std::uint64_t total = 0;
  bool operator==(const Transfer&) const = default;
};

// A file recently placed on the web (kept in memory only).
struct RecentUpload {
  std::string path;
  std::string sha256;
  std::uint32_t version = 0;
  std::int64_t at = 0;
  bool operator==(const RecentUpload&) const = default;
};

struct SyncStatus {
  std::vector<RecentUpload> recent;  // newest first, at most 100
  std::optional<Transfer> transfer;
  SyncState state;
  std::uint64_t bytes_waiting = 0;
  std::uint64_t synced_files = 0;
  std::uint64_t changes_while_offline = 0;
  std::uint64_t waiting_on_battery = 0;
  std::uint64_t waiting_to_settle = 0;
  bool catching_up = false;  // reading the web's change feed
  bool operator==(const SyncStatus&) const = default;
};

// One per engine, shared with every reader (std::shared_ptr); readers get whole copies.
class StatusBoard {
 public:
  StatusBoard() : status_("sync status board") {}
  explicit StatusBoard(SyncStatus first) : status_("sync status board", std::move(first)) {}

 private:
  friend void status_replace(StatusBoard&, SyncStatus) noexcept;
  friend SyncStatus status_snapshot(StatusBoard&) noexcept;
  friend void status_set_transfer(StatusBoard&, const Transfer&, const std::optional<std::filesystem::path>&) noexcept;
  Guarded<SyncStatus> status_;
};

void status_replace(StatusBoard& board, SyncStatus status) noexcept;
SyncStatus status_snapshot(StatusBoard& board) noexcept;
// Sets the file in flight, then (without the lock) rewrites `sync-status.json` in the status
// folder when one is given, ignoring a failure to write it.
void status_set_transfer(StatusBoard& board, const Transfer& transfer,
                         const std::optional<std::filesystem::path>& status_folder) noexcept;

// The words of the JSON form.
std::string_view direction_word(DeleteDirection direction);
nlohmann::json state_json(const SyncState& state);

// Writes `sync-status.json` (two-space indent, sorted keys) through a flushed temporary file
// renamed over the old one, so a reader never sees half a file.
std::expected<void, std::error_code> write_sync_status(const std::filesystem::path& status_folder,
                                                       const SyncState& state,
                                                       const std::optional<Transfer>& transfer);

}  // namespace tavlin::sync
