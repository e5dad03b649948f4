#include "core/sync/sync_engine.h"

#include <iostream>
#include <utility>

#include "core/sync/engine_deletions.h"
#include "core/sync/engine_feed.h"
#include "core/sync/engine_moves.h"
#include "core/sync/engine_status.h"
#include "core/sync/engine_uploads.h"
#include "core/sync/gentle_pacing.h"
#include "core/sync/local_tree.h"

namespace tavlin::sync {

namespace {

constexpr std::string_view kFolderMissing = "The Tavlin folder is missing. Nothing was synced.";
constexpr std::string_view kTooDeepForNow = "Folders more than one level deep aren't synced yet.";

// Until the worker gives its own: stamping starts nothing and every fingerprint counts as stamped.
class NoStamping : public StampHooks {
 public:
  std::expected<void, std::string> start_stamping(const std::filesystem::path&, std::string_view, std::int64_t,
                                                  std::int64_t) override {
    return {};
  }
  bool is_stamped_hook(std::string_view) override { return true; }
};

bool root_is_folder(const std::filesystem::path& root) {
  auto meta = local_meta(root);
  return meta && meta->is_folder;
}

void clear_attention_and_conflict(SyncEngine& engine, std::string_view rel) {
  (void)attention_clear(engine.store, rel);
}

// Files uploaded but not yet taken by stamping are handed over again while they are
// still here with the same content.
void retry_stamping_hand_off(SyncEngine& engine) {
  auto rows = stamping_all(engine.store);
  if (!rows) return;
  for (const auto& row : *rows) {
    if (engine.stamp_hooks->is_stamped_hook(row.sha)) continue;
    auto entry = entry_of(engine, row.rel);
    const auto path = engine_path_of(engine, row.rel);
    if (entry && entry->sha == row.sha && local_presence(path) != Presence::gone) {
      (void)engine.stamp_hooks->start_stamping(path, row.sha, static_cast<std::int64_t>(row.size), row.mtime);
    } else {
      (void)engine.store.db.execute("DELETE FROM sync_stamping WHERE rel = ?1", row.rel);
    }
  }
}

void housekeep_attention(SyncEngine& engine) {
  auto rows = attention_all(engine.store);
  if (!rows) return;
  for (const auto& row : *rows) {
    if (row.rel.empty()) continue;
    const Presence presence = local_presence(engine_path_of(engine, row.rel));
    if (presence == Presence::gone || (presence == Presence::exists && row.reason == kTooDeepForNow))
      clear_attention_and_conflict(engine, row.rel);
  }
}

void note_connection_error(SyncEngine& engine, const RemoteError& error) {
  if (std::holds_alternative<RemoteError::Unreachable>(error.kind)) {
    engine.connection = EngineConnection::offline;
    engine.changes_while_offline = count_local_changes(engine);
  } else if (std::holds_alternative<RemoteError::SignInEnded>(error.kind)) {
    engine.connection = EngineConnection::signed_out;
  }
}

// The web phases and the local ones; the error returned is offline or signed out.
// `listed` is what the walk for leftover pieces saw at the start of the pass.
RemoteResult<void> run_phases(SyncEngine& engine, const PresenceIndex& listed) {
  auto feed = read_change_feed(engine);
  if (!feed) {
    if (is_offline_or_signed_out(feed.error())) return feed;
    note_attention(engine, "",
                   "Tavlin couldn't check the web for changes: " + feed.error().text() +
                       " New files are still being sent.");
    if (auto uploaded = upload_changes(engine); !uploaded) return uploaded;
    return sync_empty_folders(engine);
  }

  if (pause_reason(engine)) return {};
  if (auto moved = sync_local_moves(engine, &listed); !moved) return moved;
  if (auto uploaded = upload_changes(engine); !uploaded) return uploaded;
  if (auto folders = sync_empty_folders(engine); !folders) return folders;
  return handle_local_deletions(engine, &listed);
}

void end_pass(SyncEngine& engine) {
  engine.files_left = 0;
  engine.current_item.reset();
  engine.bytes_left = 0;
  (void)engine.sync_now->exchange(false);
  recount_stamping(engine);
  publish_status(engine);
}

}  // namespace

SyncEngine engine_new(SyncConfig config, SyncStore store, std::unique_ptr<SyncRemote> web, EngineClock clock) {
  SyncEngine engine;
  engine.config = std::move(config);
  engine.store = std::move(store);
  engine.web = std::move(web);
  engine.clock = std::move(clock);
  engine.monotonic = [] { return std::chrono::steady_clock::now(); };
  engine.board = std::make_shared<StatusBoard>();
  engine.stamp_hooks = std::make_shared<NoStamping>();
  engine.battery_saver = [] { return false; };
  engine.pacer = std::make_shared<index::IdlePacer>();
  engine.pacer_sleep = index::sleep_thread;
  engine.metered = [] { return false; };
  engine.sync_now = std::make_shared<std::atomic<bool>>(false);
  publish_status(engine);
  return engine;
}

SyncEngine with_stamp_hooks(SyncEngine engine, std::shared_ptr<StampHooks> hooks) {
  engine.stamp_hooks = std::move(hooks);
  recount_stamping(engine);
  publish_status(engine);
  return engine;
}

SyncEngine with_sync_log(SyncEngine engine, std::shared_ptr<SyncLog> log) {
  engine.log = std::move(log);
  return engine;
}

SyncEngine with_sync_now_flag(SyncEngine engine, SyncNowFlag flag) {
  engine.sync_now = std::move(flag);
  return engine;
}

SyncEngine with_battery_check(SyncEngine engine, BatterySaverQuestion question) {
  engine.battery_saver = std::move(question);
  return engine;
}

SyncEngine with_hash_pacer(SyncEngine engine, std::shared_ptr<index::HashPacer> pacer) {
  engine.pacer = std::move(pacer);
  return engine;
}

SyncEngine with_metered_check(SyncEngine engine, MeteredQuestion question) {
  engine.metered = std::move(question);
  return engine;
}

void sync_pass(SyncEngine& engine) {
  engine.metered_now = engine.pause_on_metered && engine.metered();
  recount_stamping(engine);
  if (pause_reason(engine)) {
    publish_status(engine);
    return;
  }
  if (!root_is_folder(engine.config.root)) {
    note_attention(engine, "", kFolderMissing);
    publish_status(engine);
    return;
  }
  clear_attention_and_conflict(engine, "");
  take_service_notice(engine);
  housekeep_attention(engine);

  engine.connection = EngineConnection::reachable;
  engine.uploads_waiting = 0;
  engine.waiting_on_battery = 0;
  PresenceIndex listed = remove_leftover_parts(engine.config.root);
  retry_stamping_hand_off(engine);

  engine.files_left = 1;
  publish_status(engine);

  if (auto phases = run_phases(engine, listed); !phases) note_connection_error(engine, phases.error());
  end_pass(engine);
}

void stop_after_fault(SyncEngine& engine, std::string_view fault_text) {
  std::cerr << "sync: a pass panicked and was stopped: " << (fault_text.empty() ? "no message" : fault_text) << '\n';
  engine.files_left = 0;
  engine.current_item.reset();
  engine.stopped_message = std::string(kStoppedMessage);
  publish_status(engine);
}

void engine_log(const SyncEngine& engine, std::string_view line) {
  if (engine.log) sync_log_append(*engine.log, line);
}

std::filesystem::path engine_path_of(const SyncEngine& engine, std::string_view rel) {
  return local_path_of(engine.config.root, rel);
}

bool same_fingerprint(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_offline_or_signed_out(const RemoteError& error) {
  return std::holds_alternative<RemoteError::Unreachable>(error.kind) ||
         std::holds_alternative<RemoteError::SignInEnded>(error.kind);
}

std::optional<SyncEntry> entry_of(const SyncEngine& engine, std::string_view rel) {
  auto stmt =
      engine.store.db.query("SELECT rel, entity_id, version, sha, size, mtime FROM sync_entries WHERE rel = ?1", rel);
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  auto entry = entry_from_row(*stmt);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

std::vector<EntryStamp> entry_stamps(const SyncEngine& engine) {
  auto rows = query_rows(engine.store.db, "SELECT rel, entity_id, size, mtime FROM sync_entries ORDER BY rel",
                         [](const Statement& row) {
                           return EntryStamp{row.text(0), row.text(1), static_cast<std::uint64_t>(row.int64(2)),
                                             row.int64(3)};
                         });
  return rows ? std::move(*rows) : std::vector<EntryStamp>{};
}

std::expected<std::string, index::HashError> hash_file_paced(SyncEngine& engine, const std::filesystem::path& file) {
  HashPermit permit;
  return index::sha256_file(file, *engine.pacer, engine.pacer_sleep);
}

}  // namespace tavlin::sync
