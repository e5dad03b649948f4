/*
 * Turns commands and deadlines into passes of the sync engine on a single thread. Each cycle takes
 * at most one command, reads the preferences, opens an engine if the folder changed, and then
 * either runs a pass or just refreshes the status. The outcome of a pass sets the next deadline,
 * which later cycles compare with the clock. Other threads see progress through the atomics and
 * guarded fields of the shared record, while the engine itself stays with the worker.
 */
#include "app/sync/sync_worker.h"

#include "app/state/sync_wire.h"
#include "base/overloaded.h"
#include "core/sync/engine_deletions.h"
#include "core/sync/engine_status.h"
#include "core/sync/engine_uploads.h"
#include "core/sync/person_pause.h"
#include "core/sync/retry_backoff.h"
#include "core/sync/sync_pass.h"
#include "core/sync/sync_settings.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace {

using namespace std::chrono_literals;

// Also bounds how late a passed deadline or a changed preference is noticed while the worker is
// waiting: about one wait.
constexpr auto kCycleWait = 2s;
constexpr auto kSoonDelay = 1s;
constexpr auto kBusyDelay = 4s;
constexpr auto kIdleDelay = 20s;
constexpr auto kSyncNowRecent = 90s;

// What the command of this cycle asks for.
struct Marks {
  bool refresh = false;
  // Runs the pass whatever the deadline says. It holds for this cycle only, so it is lost if the
  // cycle returns early.
  bool run_now = false;
  std::optional<command::ResolveMassDelete> resolve;
};

Marks take_command(SyncWorker& w, std::optional<SyncCommand> taken, SteadyTime now) {
  Marks marks;
  if (!taken) return marks;
  std::visit(Overloaded{
                 [&](command::SyncSoon) {
                   w.shared->pass_wanted = true;
                   // Only ever moves the deadline forward: one 15 s away becomes 1 s, one 0.3 s
                   // away stays. A steady stream of changes therefore cannot keep putting the pass
                   // off.
                   w.deadline = std::min(w.deadline, now + kSoonDelay);
                   marks.refresh = true;
                 },
                 [&](command::SyncNow) {
                   w.shared->pass_wanted = true;
                   marks.refresh = marks.run_now = true;
                 },
                 [&](command::Pause) {
                   // Before the first engine there is nothing to set; opening one reads the shared
                   // pause flag instead.
                   if (w.engine) sync::set_paused_by_person(*w.engine, true);
                 },
                 [&](command::Resume) {
                   if (w.engine) sync::set_paused_by_person(*w.engine, false);
                   marks.run_now = true;
                 },
                 [&](command::ResolveMassDelete& resolve) { marks.resolve = std::move(resolve); },
             },
             *taken);
  return marks;
}

// Seven preferences every two seconds: read again only after a write to the index.
const CycleSettings& read_cycle_settings(SyncWorker& w) {
  // Held over both the revision and the reads, so the settings belong to the revision stored with
  // them.
  auto index = w.state->index.lock();
  const auto revision = index_revision(*index, *w.state, PrefWrites::Counted);
  // A revision that could not be read never counts as a match, so the preferences are then read
  // afresh.
  if (revision && revision == w.settings_read_at) return w.settings;
  w.settings = {read_sync_folder(*index), setup_done(*index), sync::read_sync_settings(*index)};
  w.settings_read_at = revision;
  return w.settings;
}

// Needs an open engine.
void refresh_pending(SyncWorker& w) { w.shared->pending_count = sync::count_local_changes(*w.engine); }

void clear_sync_now_time(SyncShared& shared) { shared.sync_now_at.lock()->reset(); }

// False when the engine could not be opened; the old one, if any, stays but runs no pass.
bool open_engine(SyncWorker& w, const std::filesystem::path& folder, SteadyTime now) {
  auto opened = w.open(folder);
  if (!opened) {
    *w.shared->open_error.lock() = "The sync record could not be opened: " + opened.error();
    // The engine's folder is left as it was, so the next cycle finds the mismatch again and
    // retries.
    return false;
  }
  w.engine = std::move(*opened);
  w.engine_folder = folder;
  // The engine opens unpaused; a pause the person gave before it opened, or to the engine before,
  // still holds.
  if (w.shared->paused) sync::set_paused_by_person(*w.engine, true);
  *w.shared->status_slot.lock() = w.engine->board;
  w.shared->open_error.lock()->reset();
  w.shared->pass_wanted = true;
  w.shared->pass_done = false;
  // Due at once, so the cycle that opened the engine goes on to run its first pass.
  w.deadline = now;
  refresh_pending(w);
  return true;
}

// Runs in each cycle that has a usable engine, so changed limits take effect without reopening it.
// The limiter is the one every engine of this worker is opened with.
void apply_settings(SyncWorker& w, const sync::SyncSettings& net) {
  w.engine->config.mass_delete_threshold = net.mass_delete_threshold;
  sync::set_pause_on_metered(*w.engine, net.pause_on_metered);
  sync::set_rates(*w.limiter, net.upload_kbit_per_sec, net.download_kbit_per_sec);
}

void run_pass(SyncWorker& w) {
  // Lowered before the pass, not after, so a change reported while it runs raises the flag again
  // and is not lost.
  w.shared->pass_wanted = false;
  const bool clean = run_guarded_pass(*w.engine, true);
  clear_sync_now_time(*w.shared);
  refresh_pending(w);
  w.shared->pass_done = true;
  // The wait counts from the end of the pass, however long it took.
  const SteadyTime after = w.shared->now();
  if (clean) {
    // A clean pass ending at 100 s is followed at 104 s if it sent files, as more may be waiting,
    // else at 120 s.
    w.deadline = after + (w.engine->files_sent > 0 ? kBusyDelay : kIdleDelay);
    w.backoff_step = 0;
  } else {
    // The step goes back to 0 only after a clean pass.
    w.deadline = after + std::chrono::seconds(sync::backoff_next(w.backoff_step));
  }
  if (w.state->signed_in()) w.state->watch_round_wanted = true;
}

}  // namespace

SyncShared::SyncShared(MonotonicNow clock)
    : now(clock ? std::move(clock) : MonotonicNow([] { return std::chrono::steady_clock::now(); })) {}

SyncHandle::SyncHandle(std::shared_ptr<AppState> state, std::shared_ptr<SyncShared> shared, Sender<SyncCommand> sender)
    : state_(std::move(state)), shared_(std::move(shared)), sender_("sync command sender", std::move(sender)) {}

void SyncHandle::send_sync_command(SyncCommand command) { (void)sender_.lock()->send(std::move(command)); }

// The flag goes up before the command is sent, so the worker flags show a wanted pass even while
// the worker is busy.
void SyncHandle::nudge_sync() {
  shared_->pass_wanted = true;
  send_sync_command(command::SyncSoon{});
}

WorkerFlags SyncHandle::worker_flags() {
  bool recent = false;
  {
    auto at = shared_->sync_now_at.lock();
    // At 89 s the mark still counts; at 90 s it is dropped here, by the reader, with no timer
    // needed.
    if (*at && shared_->now() - **at < kSyncNowRecent)
      recent = true;
    else
      at->reset();
  }
  return {shared_->pending_count.load(), shared_->pass_done.load(), shared_->pass_wanted.load(), recent};
}

void SyncHandle::clear_sync_now_mark() { clear_sync_now_time(*shared_); }

SyncWorker sync_worker_new(std::shared_ptr<AppState> state, std::shared_ptr<SyncShared> shared, EngineHooks hooks) {
  SyncWorker worker;
  worker.limiter = sync::limiter_new();
  // The closure keeps its own copies of the pointers, so the moves below do not empty it. It
  // shares the worker's limiter, which is how new rates reach an engine already open.
  worker.open = [state, shared, limiter = worker.limiter, hooks = std::move(hooks)](const std::filesystem::path& folder) {
    // Reads the flag at the moment of asking, so a pause can be seen during a pass, when the
    // worker takes no commands.
    const sync::PauseQuestion pause_asked = [shared] { return shared->paused.load(); };
    return open_sync_engine(state, shared->interrupt, pause_asked, limiter, folder, hooks);
  };
  worker.deadline = shared->now();
  worker.state = std::move(state);
  worker.shared = std::move(shared);
  return worker;
}

// The command is taken before any early return, so a wanted pass and its nearer deadline outlast a
// cycle that cannot run one.
bool worker_cycle(SyncWorker& w, std::optional<SyncCommand> command, SteadyTime now) {
  Marks marks = take_command(w, std::move(command), now);
  const CycleSettings settings = read_cycle_settings(w);
  // A mass-delete reply left in `marks` closes when this cycle returns without settling it.
  if (!settings.setup_done) {
    // No pass will follow, so sync now must not go on showing as recent.
    clear_sync_now_time(*w.shared);
    return false;
  }
  if (!w.engine || w.engine_folder != settings.folder) {
    if (!open_engine(w, settings.folder, now)) {
      clear_sync_now_time(*w.shared);
      return false;
    }
  } else if (marks.refresh) {
    refresh_pending(w);
  }
  apply_settings(w, settings.net);

  if (marks.resolve) {
    // The decision comes before the pass that carries on from it, and that pass runs whatever the
    // deadline. The reply is sent and closed first, so the requester does not wait for the pass.
    sync::apply_mass_delete_decision(*w.engine, marks.resolve->restore);
    (void)marks.resolve->reply.send(command::MassDeleteSettled{});
    marks.resolve.reset();
  } else if (!marks.run_now && now < w.deadline) {
    (void)sync::refresh_status(*w.engine);
    return false;
  }
  run_pass(w);
  return true;
}

bool run_guarded_pass(sync::SyncEngine& engine, bool clear_stop_message) {
  try {
    sync::sync_pass(engine);
  } catch (const PoisonedLock&) {
    // Goes on to the caller instead of becoming a stop message; this handler must stay ahead of
    // the broader ones.
    throw;
  } catch (const std::exception& fault) {
    sync::stop_after_fault(engine, fault.what());
    return false;
  } catch (...) {
    sync::stop_after_fault(engine, "");
    return false;
  }
  // The message stays while the pass runs and goes only after a clean one; a pass that could not
  // keep its records set its own, which stays.
  if (clear_stop_message && engine.stopped_message && !engine.stopped_by_pass) {
    engine.stopped_message.reset();
    // The pass ended with the old message still set, so the status has to go out again without it.
    sync::publish_status(engine);
  }
  return true;
}

void sync_worker(SyncWorker worker, Receiver<SyncCommand> commands) {
  for (;;) {
    // The wait uses the real clock even where the cycle is given another. A timeout leaves the
    // command empty and the cycle still runs, which is what lets deadlines fire.
    auto got = commands.receive_until(std::chrono::steady_clock::now() + kCycleWait);
    if (std::holds_alternative<ChannelClosed>(got)) return;
    std::optional<SyncCommand> command;
    if (auto* taken = std::get_if<SyncCommand>(&got)) command = std::move(*taken);
    worker_cycle(worker, std::move(command), worker.shared->now());
  }
}

std::shared_ptr<SyncHandle> launch_sync_worker(std::shared_ptr<AppState> state, EngineHooks hooks) {
  auto shared = std::make_shared<SyncShared>();
  auto [sender, receiver] = channel<SyncCommand>("sync commands");
  auto handle = std::make_shared<SyncHandle>(state, shared, std::move(sender));
  auto worker = std::make_shared<SyncWorker>(sync_worker_new(state, shared, std::move(hooks)));
  // The thread's closure owns the worker and the receiver through shared pointers and moves both
  // out once. The handle keeps the sender, so the loop ends after the last handle is gone.
  auto commands = std::make_shared<Receiver<SyncCommand>>(std::move(receiver));
  (void)platform::start_thread({.name = "sync-engine"}, [worker, commands] {
    sync_worker(std::move(*worker), std::move(*commands));
  });
  return handle;
}

}  // namespace tavlin::app
