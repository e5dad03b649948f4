// The two-way sync engine of one Tavlin folder: its configuration, the engine record the sync
// worker builds once and drives, its hooks, and `sync_pass`, one full pass over the folder, the
// sync database and the web. The engine never starts threads and never sleeps on its own; the
// phases of a pass live in engine_feed, engine_moves, engine_uploads and engine_deletions, and
// what it publishes in engine_status.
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

enum class EngineConnection : std::uint8_t { reachable = 0, offline = 1, signed_out = 2 };

// The size and mtime at which a file was refused, so it is not tried again until it changes.
struct HeldFile {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const HeldFile&) const = default;
};

inline constexpr std::size_t kRecentResultsCap = 100;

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
  SyncNowFlag sync_now;
  std::shared_ptr<SyncLog> log;

  EngineConnection connection = EngineConnection::reachable;
  std::uint64_t uploads_waiting = 0;
  std::uint64_t waiting_on_battery = 0;
  std::uint64_t files_left = 0;
  std::uint64_t bytes_left = 0;
  std::uint64_t changes_while_offline = 0;
  std::uint64_t stamps_waiting = 0;
  std::uint64_t stamp_bytes_waiting = 0;
  std::optional<std::string> current_item;
  std::uint64_t current_size = 0;
  std::optional<std::string> stopped_message;
  bool pause_on_metered = false;
  bool metered_now = false;
  std::map<std::string, HeldFile> held_deep;
  std::map<std::string, HeldFile> held_big;
  // Newest first, at most kRecentResultsCap.
  std::vector<RecentUpload> recent_results;
};

// Builds the engine with the default hooks and every counter at zero, then publishes the status
// once. Touches neither the folder nor the web.
SyncEngine engine_new(SyncConfig config, SyncStore store, std::unique_ptr<SyncRemote> web, EngineClock clock);

// Replaces the stamping hooks, recounts the stamping rows and publishes.
SyncEngine with_stamp_hooks(SyncEngine engine, std::shared_ptr<StampHooks> hooks);
SyncEngine with_sync_log(SyncEngine engine, std::shared_ptr<SyncLog> log);
SyncEngine with_sync_now_flag(SyncEngine engine, SyncNowFlag flag);
SyncEngine with_battery_check(SyncEngine engine, BatterySaverQuestion question);
SyncEngine with_hash_pacer(SyncEngine engine, std::shared_ptr<index::HashPacer> pacer);
SyncEngine with_metered_check(SyncEngine engine, MeteredQuestion question);

// One full pass. Its results are the database, the folder, the counters and the published status.
void sync_pass(SyncEngine& engine);

// The words a fault leaves on the status until a pass ends normally.
inline constexpr std::string_view kStoppedMessage =
    "Sync stopped: something unexpected went wrong. Tavlin will try again shortly.";
// What the fault guard around a pass or a refresh does once it caught a fault: the line on the
// standard error stream, no file in flight, the stopped message, a publication.
void stop_after_fault(SyncEngine& engine, std::string_view fault_text);

// One line of the sync log, when the engine has one.
void engine_log(const SyncEngine& engine, std::string_view line);
std::filesystem::path engine_path_of(const SyncEngine& engine, std::string_view rel);
// Compares fingerprints ignoring the case of ASCII letters.
bool same_fingerprint(std::string_view a, std::string_view b);
bool is_offline_or_signed_out(const RemoteError& error);
// The entry of rel; none when there is none or it cannot be read.
std::optional<SyncEntry> entry_of(const SyncEngine& engine, std::string_view rel);
// What a pass compares with the folder for every entry, read in one statement.
struct EntryStamp {
  std::string rel;
  std::string entity_id;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
};
// By rel; empty when the read fails.
std::vector<EntryStamp> entry_stamps(const SyncEngine& engine);
// The file's fingerprint under a hashing permit and the engine's pacer.
std::expected<std::string, index::HashError> hash_file_paced(SyncEngine& engine, const std::filesystem::path& file);

}  // namespace tavlin::sync
