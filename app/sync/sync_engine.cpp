/*
 * Builds the sync engine for one folder and ties it to the program's shared state. The opener
 * takes the database first, since nothing else is worth building without it, then a web client
 * wrapped in the limiter and the log, and then moves the engine through one layer after another.
 * Through the stamping hooks the engine comes back into the index, which is locked anew for each
 * call. A file recorded or released there raises the watch-round flag, and that is how synced
 * files get on to stamping.
 */
#include "app/sync/sync_engine.h"

#include "base/clock.h"
#include "core/index/file_records.h"
#include "core/index/proof_results.h"
#include "core/index/send_queue.h"
#include "core/service/display_texts.h"
#include "core/service/service_client.h"
#include "core/sync/gentle_pacing.h"
#include "core/sync/person_pause.h"
#include "core/sync/sync_db.h"
#include "core/sync/sync_log.h"
#include "core/sync/sync_pass.h"
#include "core/sync/web_remote.h"
#include "platform/desktop/metered_network.h"
#include "platform/desktop/power_saver.h"
#include "platform/files/trash.h"

namespace tavlin::app {

std::expected<void, std::string> IndexStampHooks::start_stamping(const std::filesystem::path& local_path,
                                                                 std::string_view sha256, std::int64_t size,
                                                                 std::int64_t modified_unix) {
  return record_synced_version(*state_, local_path, sha256, size, modified_unix);
}

bool IndexStampHooks::is_stamped_hook(std::string_view sha256) { return already_stamped(*state_, sha256); }

std::expected<void, std::string> record_synced_version(AppState& state, const std::filesystem::path& path,
                                                       std::string_view sha256, std::int64_t size,
                                                       std::int64_t modified_unix) {
  {
    // The guard lives in this block only, so the index is free again before the watch loop is told
    // to look at it.
    auto index = state.index.lock();
    auto row = index::file_by_path(*index, path);
    // A failed lookup, an unknown path and a changed fingerprint all fall through to the upsert,
    // whose error is the one returned. With "sha-a" on record, a synced "sha-a" only releases the
    // hold, while "sha-b" is recorded.
    if (row && *row && (*row)->sha256 == sha256) {
      (void)index::release_hold_for_path(*index, path);
    } else {
      // The creation time is read from disk and kept only while the file there still has this size
      // and time; otherwise none is stored. The last argument leaves the version without a hold
      // day.
      const auto created = service::created_if_unchanged(path, static_cast<std::uint64_t>(size), modified_unix);
      auto recorded = index::upsert_scanned_file(*index, path, sha256, size, modified_unix, created, std::nullopt);
      if (!recorded) return std::unexpected(recorded.error().text());
    }
  }
  // An upsert error has returned by now, so a version that was not recorded wakes nothing.
  state.watch_round_wanted.store(true);
  return {};
}

bool already_stamped(AppState& state, std::string_view sha256) {
  auto index = state.index.lock();
  auto stamped = index::is_stamped(*index, sha256);
  return stamped && *stamped;
}

sync::CredentialSource credential_source(std::shared_ptr<AppState> state) {
  // The closure shares ownership of the state, so the engine can ask for as long as it lives; each
  // call copies the credential as it stands then.
  return [state = std::move(state)] { return state->install_credential.copy(); };
}

EngineHooks platform_engine_hooks() {
  return {
      [] { return platform::power_saver_on(); },
      [] { return platform::network_is_metered(); },
      [](const std::filesystem::path& path) -> std::expected<void, std::string> {
        auto moved = platform::move_to_trash(path);
        if (!moved) return std::unexpected(moved.error());
        return {};
      },
      std::make_shared<sync::GentlePacer>(sync::gentle_pacer_new()),
  };
}

std::expected<sync::SyncEngine, std::string> open_sync_engine(const std::shared_ptr<AppState>& state,
                                                              const sync::SyncNowFlag& interrupt,
                                                              const sync::PauseQuestion& pause_asked,
                                                              const std::shared_ptr<sync::BandwidthLimiter>& limiter,
                                                              const std::filesystem::path& folder,
                                                              const EngineHooks& hooks) {
  auto store = sync::open_sync_db(sync::sync_db_path(state->data_folder, folder));
  if (!store) return std::unexpected(store.error().text());
  auto log = sync::sync_log_open(state->data_folder);
  auto remote = sync::web_remote_new(service::build_http_client(state->web_base_url), credential_source(state));
  // The log is the outer layer and the limiter the inner one, so a call passes the log first. The
  // same log goes to the engine below.
  remote = sync::with_log(sync::with_limiter(std::move(remote), limiter), log);

  sync::SyncConfig config;
  config.root = folder;
  config.status_dir = state->data_folder;
  auto engine = sync::engine_new(std::move(config), std::move(*store), std::move(remote), [] { return now_unix(); });
  engine = sync::with_recycle_bin(std::move(engine), hooks.recycle_bin);
  engine = sync::with_stamp_hooks(std::move(engine), std::make_shared<IndexStampHooks>(state));
  engine = sync::with_sync_log(std::move(engine), log);
  engine = sync::with_sync_now_flag(std::move(engine), interrupt);
  engine = sync::with_battery_check(std::move(engine), hooks.battery_saver);
  engine = sync::with_hash_pacer(std::move(engine), hooks.pacer);
  engine = sync::with_metered_check(std::move(engine), hooks.metered);
  engine = sync::with_pause_question(std::move(engine), pause_asked);
  // A pause is not carried over from an earlier engine here; the worker sets it again from its own
  // flag after opening.
  sync::clear_paused_by_person(engine);
  return engine;
}

}  // namespace tavlin::app
