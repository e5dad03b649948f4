#include "core/sync/sync_pass.h"

#include <utility>

#include "core/sync/engine_deletions.h"
#include "core/sync/engine_feed.h"
#include "core/sync/engine_moves.h"
#include "core/sync/engine_pause.h"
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

// Attention rows only feed the status: one left behind is cleared by a later pass.
void clear_attention_and_conflict(SyncEngine& engine, std::string_view rel) {
  (void)attention_clear(engine.store, rel);
}

// Files uploaded but not yet taken by stamping are handed over again while they are still here
// with the same content. A row whose entry cannot be read is kept for a later pass.
SqlResult<void> retry_stamping_hand_off(SyncEngine& engine) {
  auto rows = stamping_all(engine.store);
  if (!rows) return std::unexpected(rows.error());
  for (const auto& row : *rows) {
    if (engine.stamp_hooks->is_stamped_hook(row.sha)) continue;
    auto entry = entry_of(engine, row.rel);
    if (!entry) return std::unexpected(entry.error());
    const auto path = engine_path_of(engine, row.rel);
    if (*entry && (*entry)->sha == row.sha && local_presence(path) != Presence::Gone) {
      // A hand-off that does not start is tried again by the next pass, from the same row.
      (void)engine.stamp_hooks->start_stamping(path, row.sha, static_cast<std::int64_t>(row.size), row.mtime);
    } else {
      // A row left behind is only dropped again next pass.
      (void)stamping_delete(engine.store, row.rel);
    }
  }
  return {};
}

void housekeep_attention(SyncEngine& engine) {
  auto rows = attention_all(engine.store);
  if (!rows) return;
  for (const auto& row : *rows) {
    if (row.rel.empty()) continue;
    const Presence presence = local_presence(engine_path_of(engine, row.rel));
    if (presence == Presence::Gone || (presence == Presence::Exists && row.reason == kTooDeepForNow))
      clear_attention_and_conflict(engine, row.rel);
  }
}

void note_pass_error(SyncEngine& engine, const PassError& error) {
  if (const auto* store = std::get_if<SqlError>(&error)) {
    stop_after_store_failure(engine, *store);
    return;
  }
  const auto& remote = std::get<RemoteError>(error);
  if (std::holds_alternative<RemoteError::Unreachable>(remote.kind)) {
    engine.connection = EngineConnection::Offline;
    engine.changes_while_offline = count_local_changes(engine);
  } else if (std::holds_alternative<RemoteError::SignInEnded>(remote.kind)) {
    engine.connection = EngineConnection::SignedOut;
  }
}

// The web phases and the local ones; the error returned is offline, signed out or the store's.
// `listed` is what the walk for leftover pieces saw at the start of the pass.
PassResult<void> run_phases(SyncEngine& engine, const PresenceIndex& listed) {
  auto feed = read_change_feed(engine);
  engine.catching_up = false;
  publish_status(engine);
  if (!feed) {
    const auto* remote = std::get_if<RemoteError>(&feed.error());
    if (!remote || is_offline_or_signed_out(*remote)) return feed;
    note_attention(engine, "",
                   "Tavlin couldn't check the web for changes: " + remote->text() + " New files are still being sent.");
    engine.hold_possible_moves = true;
    auto uploaded = upload_changes(engine);
    engine.hold_possible_moves = false;
    if (!uploaded) return uploaded;
    return sync_empty_folders(engine);
  }

  auto paused = pause_reason(engine);
  if (!paused) return std::unexpected(paused.error());
  if (*paused) return {};
  if (auto back = bring_back_held(engine); !back) return std::unexpected(back.error());
  if (auto moved = sync_local_moves(engine, &listed); !moved) return moved;
  if (auto uploaded = upload_changes(engine); !uploaded) return uploaded;
  // A pause given during the uploads ends the pass here; the worker records it next.
  if (engine.pause_asked()) return {};
  if (auto folders = sync_empty_folders(engine); !folders) return folders;
  return handle_local_deletions(engine, &listed);
}

void end_pass(SyncEngine& engine) {
  engine.files_left = 0;
  engine.catching_up = false;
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
  engine.pause_asked = [] { return false; };
  // Until the worker gives the real one, nothing local is ever removed.
  engine.recycle_bin = [](const std::filesystem::path&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no Recycle Bin was given to the engine"));
  };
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

SyncEngine with_pause_question(SyncEngine engine, PauseQuestion question) {
  engine.pause_asked = std::move(question);
  return engine;
}

SyncEngine with_recycle_bin(SyncEngine engine, RecycleBin bin) {
  engine.recycle_bin = std::move(bin);
  return engine;
}

void sync_pass(SyncEngine& engine) {
  engine.files_sent = 0;
  engine.stopped_by_pass = false;
  engine.metered_now = engine.pause_on_metered && engine.metered();
  recount_stamping(engine);
  auto paused = pause_reason(engine);
  if (!paused || *paused) {
    if (!paused) stop_after_store_failure(engine, paused.error());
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

  engine.connection = EngineConnection::Reachable;
  engine.pass_entries.reset();
  engine.uploads_waiting = 0;
  engine.waiting_on_battery = 0;
  PresenceIndex listed = remove_leftover_parts(engine.config.root);
  PassResult<void> phases = retry_stamping_hand_off(engine);

  engine.files_left = 1;
  // The feed is read first: until it is, the status says the engine is catching up with the web.
  engine.catching_up = phases.has_value();
  publish_status(engine);

  if (phases) phases = run_phases(engine, listed);
  if (!phases) note_pass_error(engine, phases.error());
  end_pass(engine);
}

}  // namespace tavlin::sync
