// The sync worker: the one thread, "sync-engine", that owns the sync engine of the Tavlin folder,
// decides when a pass runs, runs every pass under a fault guard and keeps the shared record current.
// Other threads reach it only through its handle: commands over a channel, and the shared record.
//
// One cycle is `worker_cycle(worker, command, now)`; the thread only waits up to 2 s for a command
// and runs the cycle, so tests drive cycles one by one on a fake clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/state/app_state.h"
#include "app/sync/sync_engine.h"
#include "base/channel.h"
#include "base/guarded.h"
#include "core/sync/bandwidth_limiter.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_status.h"

namespace tavlin::app {

using SteadyTime = std::chrono::steady_clock::time_point;

namespace command {
struct SyncSoon {};
struct SyncNow {};
struct Pause {};
struct Resume {};
// The reply's content is not read; the channel closing ends the requester's wait.
struct MassDeleteSettled {};
struct ResolveMassDelete {
  bool restore = false;
  Sender<MassDeleteSettled> reply;
};
}  // namespace command

using SyncCommand =
    std::variant<command::SyncSoon, command::SyncNow, command::Pause, command::Resume, command::ResolveMassDelete>;

// Shared by the worker, the sync control and the engine; every member is safe from any thread.
struct SyncShared {
  explicit SyncShared(MonotonicNow clock = {});

  MonotonicNow now;
  // Raised by sync now; the engine's pull of web changes takes it and stops early.
  sync::SyncNowFlag interrupt = std::make_shared<std::atomic<bool>>(false);
  // The open engine's live status, set at each open.
  Guarded<std::shared_ptr<sync::StatusBoard>> status_slot{"sync status slot"};
  Guarded<std::optional<std::string>> open_error{"sync open error"};
  // The most bytes left seen in the current syncing spell; kept by the sync control.
  Guarded<std::uint64_t> progress_mark{"sync progress mark"};
  Guarded<std::optional<SteadyTime>> sync_now_at{"sync-now time"};
  std::atomic<std::uint64_t> pending_count{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> pass_wanted{true};
  std::atomic<bool> pass_done{false};
};

struct WorkerFlags {
  std::uint64_t pending_count = 0;
  bool pass_done = false;
  bool pass_wanted = false;
  bool sync_now_recent = false;
};

// What the rest of the program holds of the worker. Never changes once made.
class SyncHandle {
 public:
  SyncHandle(std::shared_ptr<AppState> state, std::shared_ptr<SyncShared> shared, Sender<SyncCommand> sender);

  // A send to a worker that ended is dropped (a mass-delete reply closes with it).
  void send_sync_command(SyncCommand command);
  // Something changed in the Tavlin folder: a pass within a second.
  void nudge_sync();
  // Sync now counts as recent for 90 s.
  WorkerFlags worker_flags();
  void clear_sync_now_mark();

  AppState& state() const { return *state_; }
  const std::shared_ptr<AppState>& state_ptr() const { return state_; }
  SyncShared& shared() const { return *shared_; }

 private:
  std::shared_ptr<AppState> state_;
  std::shared_ptr<SyncShared> shared_;
  Guarded<Sender<SyncCommand>> sender_;
};

using EngineOpener = std::function<std::expected<sync::SyncEngine, std::string>(const std::filesystem::path& folder)>;

// The worker's own state, used on its thread only.
// What a cycle reads from the preferences.
struct CycleSettings {
  std::filesystem::path folder;
  bool setup_done = false;
  sync::SyncSettings net;
};

struct SyncWorker {
  std::shared_ptr<AppState> state;
  std::shared_ptr<SyncShared> shared;
  std::shared_ptr<sync::BandwidthLimiter> limiter;
  EngineOpener open;
  std::optional<sync::SyncEngine> engine;
  std::filesystem::path engine_folder;
  SteadyTime deadline;
  std::uint32_t backoff_step = 0;
  CycleSettings settings;
  std::optional<IndexRevision> settings_read_at;  // where the index stood when they were read
};

// A worker that opens real engines with these hooks; its deadline is now.
SyncWorker sync_worker_new(std::shared_ptr<AppState> state, std::shared_ptr<SyncShared> shared, EngineHooks hooks);

// One cycle for the command taken (none after a wait that timed out). True when a pass ran.
bool worker_cycle(SyncWorker& worker, std::optional<SyncCommand> command, SteadyTime now);
// One pass under the fault guard: true when it ran to its end. A clean pass drops an earlier stop
// message; a poisoned lock is not caught.
bool run_guarded_pass(sync::SyncEngine& engine, bool clear_stop_message);
// The thread body: cycles until every sender is gone.
void sync_worker(SyncWorker worker, Receiver<SyncCommand> commands);

// Starts "sync-engine". A thread that cannot start is not reported; the handle works all the same
// and its commands go nowhere.
std::shared_ptr<SyncHandle> launch_sync_worker(std::shared_ptr<AppState> state, EngineHooks hooks);

}  // namespace tavlin::app
