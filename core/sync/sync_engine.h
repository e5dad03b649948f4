// The two-way sync engine of one Tavlin folder: its configuration, the engine record the sync
// worker builds once and drives, and the helpers every phase of a pass shares. The engine never
// starts threads and never sleeps on its own. Above this floor: what it publishes (engine_status),
// why it pauses (engine_pause), the phases (engine_feed, engine_moves, engine_uploads,
// engine_deletions) and the pass with the engine's construction (sync_pass).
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
#include <string_view>
#include <variant>
#include <vector>

#include "core/index/fingerprint.h"
#include "core/sync/stamp_hooks.h"
#include "core/sync/sync_db.h"
#include "core/sync/sync_log.h"
#include "core/sync/sync_remote.h"
#include "core/sync/sync_settings.h"
#include "core/sync/sync_status.h"

namespace tavlin::sync {

struct SyncConfig {
  std::filesystem::path root;
  // Where every status publication also writes sync-status.json.
  std::optional<std::filesystem::path> status_dir;
  // A file modified fewer than this many seconds ago is not uploaded yet.
  std::int64_t settle_secs = 3;
  // More local deletions than this in one pass are held for the person's decision.
  std::uint64_t mass_delete_threshold = kDefaultMassDeleteThreshold;
  std::uint32_t feed_page_cap = 40;
  std::int64_t feed_secs = 30;
  std::uint64_t max_file_bytes = 2147483648ULL;
};

// Whole Unix seconds.
using EngineClock = std::function<std::int64_t()>;
// Measures the feed phase's time budget.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
// Set by other threads to ask for prompt syncing; the engine takes it by exchange with false.
using SyncNowFlag = std::shared_ptr<std::atomic<bool>>;

enum class EngineConnection : std::uint8_t { Reachable = 0, Offline = 1, SignedOut = 2 };

// The size and mtime at which a file was refused, so it is not tried again until it changes.
struct HeldFile {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const HeldFile&) const = default;
};

inline constexpr std::size_t kRecentResultsCap = 100;
inline constexpr std::size_t kWebUnmatchedCap = 1000;

struct SyncEngine {
  SyncConfig config;
  // The engine's own connection; only the engine writes through it.
  SyncStore store;
  std::unique_ptr<SyncRemote> web;
  EngineClock clock;
  MonotonicClock monotonic;
  std::shared_ptr<StatusBoard> board;

  std::shared_ptr<StampHooks> stamp_hooks;
  BatterySaverQuestion battery_saver;
  std::shared_ptr<index::HashPacer> pacer;
  index::SleepFor pacer_sleep;
  MeteredQuestion metered;
  // The person's pause as it stands now; an upload in flight stops at its next part when it says yes.
  PauseQuestion pause_asked;
  RecycleBin recycle_bin;
  SyncNowFlag sync_now;
  std::shared_ptr<SyncLog> log;

  EngineConnection connection = EngineConnection::Reachable;
  std::uint64_t uploads_waiting = 0;
  std::uint64_t waiting_on_battery = 0;
  std::uint64_t files_left = 0;
  // Local files uploaded or placed on the web since the current pass began.
  std::uint64_t files_sent = 0;
  std::uint64_t bytes_left = 0;
  std::uint64_t changes_while_offline = 0;
  std::uint64_t stamps_waiting = 0;
  std::uint64_t stamp_bytes_waiting = 0;
  std::optional<std::string> current_item;
  std::uint64_t current_size = 0;
  std::optional<std::string> stopped_message;
  // Set when the running pass could not keep its own records and set the stop message itself.
  bool stopped_by_pass = false;
  // Set while the pass reads the web's change feed.
  bool catching_up = false;
  bool pause_on_metered = false;
  bool metered_now = false;
  // Set while the board and sync-status.json hold the last status published.
  bool status_file_current = false;
  // Set for a pass that skips the moves phase: a new file with the content of an entry gone from its
  // path may be that entry moved, and waits for a pass that can match it.
  bool hold_possible_moves = false;
  // Web files the feed named with content no entry holds, by (web folder id, title): an upload the
  // web finished whose reply was lost is found here instead of being sent a second time.
  std::map<std::pair<std::string, std::string>, WebChange> web_unmatched;
  // The entries as read in this pass, with the store's change count at the read; cleared when a pass starts.
  struct EntryRead {
    std::int64_t store_changes = 0;
    std::shared_ptr<const EntryStamps> stamps;
  };
  std::optional<EntryRead> pass_entries;
  std::map<std::string, HeldFile> held_deep;
  std::map<std::string, HeldFile> held_big;
  // Newest first, at most kRecentResultsCap.
  std::vector<RecentUpload> recent_results;
};

// One line of the sync log, when the engine has one.
void engine_log(const SyncEngine& engine, std::string_view line);
std::filesystem::path engine_path_of(const SyncEngine& engine, std::string_view rel);
// Compares fingerprints ignoring the case of ASCII letters.
bool same_fingerprint(std::string_view a, std::string_view b);
bool is_offline_or_signed_out(const RemoteError& error);
// Why a phase ends a pass early: the web is offline or the sign-in ended, or the sync database
// failed. After a failed read or a lost write of its own records a pass sends, moves and deletes
// nothing more.
using PassError = std::variant<RemoteError, SqlError>;
template <class T>
using PassResult = std::expected<T, PassError>;

// The entry of rel; none when there is none.
SqlResult<std::optional<SyncEntry>> entry_of(const SyncEngine& engine, std::string_view rel);
// By rel. Read once per pass and again only after the engine wrote to its store since; the phases
// that find them unchanged share one copy.
SqlResult<std::shared_ptr<const EntryStamps>> entry_stamps(SyncEngine& engine);
// The file's fingerprint under a hashing permit and the engine's pacer.
std::expected<std::string, index::HashError> hash_file_paced(SyncEngine& engine, const std::filesystem::path& file);

}  // namespace tavlin::sync
