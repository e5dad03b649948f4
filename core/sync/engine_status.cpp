#include "core/sync/engine_status.h"

#include <exception>
#include <utility>

#include "base/guarded.h"
#include "base/output_line.h"
#include "core/sync/engine_pause.h"

namespace tavlin::sync {

SyncState current_state(SyncEngine& engine) {
  if (engine.stopped_message) return Stopped{*engine.stopped_message};
  if (engine.connection == EngineConnection::SignedOut) return SignedOut{};
  // A pause that cannot be read shows as no pause: a pass stops on the same failure.
  if (auto reason = pause_reason(engine); reason && *reason) return Paused{std::move(**reason)};
  if (engine.connection == EngineConnection::Offline) return Offline{};

  auto rows = attention_all(engine.store);
  if (rows && !rows->empty()) {
    auto conflicts = conflicts_all(engine.store);
    NeedsAttention attention;
    for (auto& row : *rows) {
      FailureItem item{row.rel, row.reason, std::nullopt};
      if (conflicts) {
        if (auto found = conflicts->find(row.rel); found != conflicts->end()) item.web_copy = found->second;
      }
      attention.files.push_back(std::move(item));
    }
    return attention;
  }

  const std::uint64_t count = engine.uploads_waiting + engine.files_left + engine.stamps_waiting;
  if (count == 0) return UpToDate{};
  return Syncing{count};
}

void publish_status(SyncEngine& engine) {
  SyncStatus status;
  status.state = current_state(engine);
  auto synced = entries_count(engine.store);
  status.synced_files = synced && *synced > 0 ? static_cast<std::uint64_t>(*synced) : 0;
  if (engine.current_item) status.transfer = Transfer{*engine.current_item, 0, engine.current_size};
  status.recent = engine.recent_results;
  status.bytes_waiting = engine.bytes_left + engine.stamp_bytes_waiting;
  status.changes_while_offline = engine.changes_while_offline;
  status.waiting_on_battery = engine.waiting_on_battery;
  status.waiting_to_settle =
      engine.uploads_waiting > engine.waiting_on_battery ? engine.uploads_waiting - engine.waiting_on_battery : 0;
  status.catching_up = engine.catching_up;
  // A status the board and the file already hold is not published again; a file whose last write
  // failed is written at the next publication, changed or not.
  const SyncStatus shown = status_snapshot(*engine.board);
  if (engine.status_file_current && status == shown) return;
  // The file holds only the state and the transfer, as the board does after every write of it.
  const bool file_unchanged =
      engine.status_file_current && status.state == shown.state && status.transfer == shown.transfer;
  const SyncState state = status.state;
  const std::optional<Transfer> transfer = status.transfer;
  status_replace(*engine.board, std::move(status));
  if (file_unchanged) return;
  engine.status_file_current =
      !engine.config.status_dir || write_sync_status(*engine.config.status_dir, state, transfer).has_value();
}

void recount_stamping(SyncEngine& engine) {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  if (auto rows = stamping_all(engine.store)) {
    for (const auto& row : *rows) {
      if (engine.stamp_hooks->is_stamped_hook(row.sha)) {
        // A stamped row left behind is found stamped again at the next recount.
        (void)stamping_delete(engine.store, row.rel);
      } else {
        ++count;
        bytes += row.size;
      }
    }
  }
  engine.stamps_waiting = count;
  engine.stamp_bytes_waiting = bytes;
}

void take_service_notice(SyncEngine& engine) {
  if (auto notice = engine.web->web_take_notice()) note_attention(engine, "", *notice);
}

void note_attention(SyncEngine& engine, std::string_view rel, std::string_view reason) {
  (void)attention_upsert(engine.store, rel, reason, engine.clock());
}

void stop_after_fault(SyncEngine& engine, std::string_view fault_text) {
  const std::string_view fault = fault_text.empty() ? "no message" : fault_text;
  write_line(stderr, "sync: a pass panicked and was stopped: " + std::string(fault));
  engine.files_left = 0;
  engine.catching_up = false;
  engine.current_item.reset();
  engine.stopped_message = std::string(kStoppedMessage);
  publish_status(engine);
}

void stop_after_store_failure(SyncEngine& engine, const SqlError& error) {
  write_line(stderr, "sync: the sync database failed, the pass was stopped: " + error.text());
  engine_log(engine, "error: the sync database failed, the pass was stopped: " + error.text());
  engine.stopped_message = std::string(kStoppedMessage);
  engine.stopped_by_pass = true;
}

bool refresh_status(SyncEngine& engine) {
  try {
    engine.metered_now = engine.pause_on_metered && engine.metered();
    recount_stamping(engine);
    publish_status(engine);
    return true;
  } catch (const PoisonedLock&) {
    throw;  // fatal, never a stopped pass
  } catch (const std::exception& fault) {
    stop_after_fault(engine, fault.what());
  } catch (...) {
    stop_after_fault(engine, "");
  }
  return false;
}

void set_pause_on_metered(SyncEngine& engine, bool on) {
  const bool was_on = engine.pause_on_metered;
  const bool was_metered = engine.metered_now;
  engine.pause_on_metered = on;
  engine.metered_now = on && engine.metered();
  // Asked on every turn of the worker's loop: only a change can change the status.
  if (engine.pause_on_metered != was_on || engine.metered_now != was_metered) publish_status(engine);
}

}  // namespace tavlin::sync
