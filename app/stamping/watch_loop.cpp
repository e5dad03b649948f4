/*
 * Keeps files recorded by running one cycle after another on a single thread: a watcher item, the
 * wake and rescan flags, files put off to save battery, then the walk, service and poll steps as
 * their timers allow. roots_, keyed by path key, decides which paths count, and the walk step
 * brings it in line with the folder lists in the index. watched_keys_ and orvik_keys_ remember
 * which list a root came from, so that each list removes its own roots. The index lock is let go
 * before a scan, because recording needs it again.
 */
#include "app/stamping/watch_loop.h"

#include <algorithm>
#include <utility>

#include "app/stamping/scan_recording.h"
#include "app/state/sync_wire.h"
#include "base/guarded.h"
#include "core/index/folder_tables.h"
#include "core/index/gone_files.h"
#include "core/index/path_keys.h"
#include "core/index/path_moves.h"
#include "core/index/path_rules.h"
#include "core/index/send_queue.h"
#include "core/sync/gentle_pacing.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kWalkEvery = 3s;
constexpr auto kServiceEvery = 10s;
constexpr std::size_t kDeferredPerCycle = 25;
// Indexed by poll_level_, from 0 to 3. poll_step caps the level at 3, so a change in length needs
// a change there too.
constexpr std::array<std::chrono::seconds, 4> kPollIntervals = {20s, 60s, 300s, 900s};

std::string prefix_of(const fs::path& folder) { return index::folder_prefix(index::path_key(folder)); }

}  // namespace

std::expected<std::vector<fs::path>, std::string> orvik_folders_that_stay(const Connection& index) {
  // retire_old_orvik_folders answers an empty list when its read fails; that must not look like the
  // removal of every folder.
  if (auto listed = index::list_orvik_folders(index); !listed) return std::unexpected(listed.error().text());
  return retire_old_orvik_folders(index);
}

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

std::unique_ptr<index::HashPacer> gentle_hash_pacer() {
  return std::make_unique<sync::GentlePacer>(sync::gentle_pacer_new());
}

std::expected<std::unique_ptr<platform::FileWatcher>, std::string> folder_watcher() {
  platform::WatcherOptions options;
  options.skip_folder = [](const fs::path& folder) { return index::is_skipped_dir(folder.filename().string()); };
  return platform::FileWatcher::create(std::move(options));
}

// orvik_list_ points at the list inside the state but shares ownership of the whole state, so
// whoever holds it keeps the state alive. It is built from context_, which must therefore stay
// declared before it.
WatchLoop::WatchLoop(WatchContext context, std::unique_ptr<platform::FileWatcher> watcher)
    : context_(std::move(context)),
      watcher_(std::move(watcher)),
      orvik_list_(context_.state, &context_.state->orvik_folders) {}

std::expected<std::unique_ptr<WatchLoop>, std::string> WatchLoop::start(WatchContext context) {
  auto watcher = context.make_watcher();
  if (!watcher) return std::unexpected(watcher.error());
  std::unique_ptr<WatchLoop> loop(new WatchLoop(std::move(context), std::move(*watcher)));
  // A start that fails part-way leaves the missing roots to the first walk step.
  loop->run_step("start-up scan", [&loop] { loop->start_up(); });
  loop->starting_ = false;
  return loop;
}

void WatchLoop::tidy() {
  std::optional<fs::path> sidebar;
  if (context_.left_pane) sidebar = context_.left_pane->sidebar_folder;
  for (const auto& note : tidy_orvik_folders(*context_.state->index.lock(), sidebar)) context_.out("sync_loop: " + note);
}

// Edits the shared list in place, so folders that stay keep their spelling, and leaves it
// untouched when the read fails. Both locks are held here, the index first; taking them in the
// other order elsewhere could deadlock.
void WatchLoop::sync_shared_orvik_list() {
  auto db = context_.state->index.lock();
  auto kept = context_.kept_orvik_folders(*db);
  if (!kept) return;
  auto shared = context_.state->orvik_folders.lock();
  std::erase_if(*shared, [&](const fs::path& path) { return !listed_by_key(*kept, path); });
  for (const auto& path : *kept)
    if (!listed_by_key(*shared, path)) shared->push_back(path);
}

void WatchLoop::start_up() {
  tidy();
  sync_shared_orvik_list();
  pacer_ = context_.make_pacer();
  {
    // Remembers the folders listed at start, so that take_orvik_folders can notice when one of
    // them leaves. The block ends the index lock before the scans below need it.
    auto db = context_.state->index.lock();
    if (auto listed = index::list_orvik_folders(*db))
      for (const auto& path : *listed) orvik_keys_.insert(index::path_key(path));
  }
  const auto orvik = context_.state->orvik_folders.copy();
  std::vector<fs::path> watched;
  if (auto folders = index::list_watched_folders(*context_.state->index.lock()))
    for (const auto& folder : *folders) watched.push_back(folder.path);
  // Orvik Folders go first: a folder on both lists becomes an Orvik root, is skipped by the
  // watched pass and stays out of watched_keys_, so taking it off the watched list later does not
  // end its root.
  for (const auto& path : orvik) watch_root(path, RootKind::OrvikFolder);
  for (const auto& path : watched) {
    const std::string key = index::path_key(path);
    if (roots_.contains(key)) continue;
    watch_root(path, RootKind::WatchedFolder);
    watched_keys_.insert(key);
  }
  context_.out("sync_loop: initial scan found " + std::to_string(recorded_) + " file(s) to queue across " +
               std::to_string(roots_.size()) + " folder(s)");
  // Set after the scans, so a long start-up does not use up the intervals: the first walk is due 3
  // seconds from here, the first service step 10 and the first poll 20.
  walk_timer_ = service_timer_ = poll_timer_ = now();
  refresh_tavlin_prefix();
  poll_level_ = 0;
}

void WatchLoop::refresh_tavlin_prefix() {
  tavlin_prefix_ = prefix_of(read_sync_folder(*context_.state->index.lock()));
}

void WatchLoop::queue_folder_look(const fs::path& folder, FolderLookFlag flag) {
  if (!context_.folder_jobs) return;
  queue_folder_job(*context_.folder_jobs, context_.state->data_folder, folder, flag, lies_in_orvik_folder(orvik_list_));
}

// A root has two spellings: the listed one, which gives its key in roots_, and the one on disk,
// which is watched and scanned. A folder that cannot be found keeps the listed spelling for both.
void WatchLoop::watch_root(const fs::path& listed, RootKind kind) {
  const fs::path disk = folder_on_disk(listed).value_or(listed);
  const Root root{{disk, context_.device_of(disk)}, listed, kind};
  // Watching begins before the scan, so a change made while the scan runs can still arrive as an
  // event. A failed watch is only printed, and the root is scanned and kept all the same.
  if (auto watched = watcher_->watch(disk); !watched)
    context_.err("sync_loop: could not watch " + index::path_text(disk) + ": " + watched.error());
  const auto icons = folder_look_paths(context_.state->data_folder);
  if (kind == RootKind::OrvikFolder && context_.looks)
    if (auto shown = context_.looks->show_orvik_folder_icon(icons, disk); !shown)
      context_.err("sync_loop: could not show the Orvik Folder icon on " + index::path_text(disk) + ": " + shown.error());
  rescan_root(root);
  // Entered only after the scan: if that throws, the root is still unknown and the next walk step
  // tries it again.
  roots_[index::path_key(listed)] = root;
  if (kind != RootKind::OrvikFolder) return;
  {
    auto shared = context_.state->orvik_folders.lock();
    if (!listed_by_key(*shared, listed)) shared->push_back(listed);
  }
  queue_folder_look(disk, FolderLookFlag::OrvikRoot);
}

std::size_t WatchLoop::scan_root(const Root& root) {
  const Observation with{context_.state->index, *pacer_, context_.hash_sleep};
  ScanRecorder recorder(with, root.place.path, watched_folder_keys(*context_.state->index.lock()),
                        context_.day_clock());
  for (const auto& file : files_under(root.place.path)) {
    // Asked for each file, so a scan under way stops observing as soon as the saver comes on.
    // Files put off are not in the returned count.
    if (context_.battery_saver_on()) {
      deferred_.insert(file);
      continue;
    }
    recorder.observe(file);
  }
  return recorder.finish();
}

void WatchLoop::rescan_root(const Root& root) {
  const std::size_t recorded = scan_root(root);
  if (starting_) recorded_ += recorded;
  mark_missing_files_gone(root);
}

void WatchLoop::mark_missing_files_gone(const Root& root) {
  // With the root missing, or another device at its path, every file below could look deleted, so
  // nothing is marked then.
  if (!root_still_there(root.place, context_.device_of)) return;
  auto indexed = index::display_paths_under(*context_.state->index.lock(), root.place.path);
  if (!indexed) return;
  const std::int64_t now_seconds = context_.day_clock().now_unix;
  for (const auto& path : *indexed)
    if (path_is_missing(path)) (void)index::mark_gone(*context_.state->index.lock(), path, now_seconds);
}

bool WatchLoop::is_under_root(const fs::path& path) const {
  const std::string key = index::path_key(path);
  return std::ranges::any_of(roots_, [&](const auto& entry) {
    return index::is_under_root(entry.first, key);
  });
}

std::optional<Root> WatchLoop::root_for_path(const fs::path& path) const {
  const std::string key = index::path_key(path);
  std::optional<Root> best;
  std::size_t best_length = 0;
  for (const auto& [root_key, root] : roots_) {
    const std::string prefix = index::folder_prefix(root_key);
    // The longest matching prefix wins: with roots /a and /a/b, the path /a/b/c.txt belongs to
    // /a/b.
    if (key.starts_with(prefix) && prefix.size() > best_length) {
      best = root;
      best_length = prefix.size();
    }
  }
  return best;
}

void WatchLoop::observe_now(const fs::path& path) {
  const auto keys = watched_folder_keys(*context_.state->index.lock());
  const auto root = root_for_path(path);
  const Observation with{context_.state->index, *pacer_, context_.hash_sleep};
  std::optional<fs::path> root_path;
  if (root) root_path = root->place.path;
  // A newly recorded file will have a status to ask for, so polling returns to its shortest
  // interval.
  if (observe_file(path, root_path, with, hold_day_for(keys, path, context_.day_clock()))) poll_level_ = 0;
}

void WatchLoop::handle_path(const platform::WatchEvent& event, const fs::path& path) {
  if (!is_under_root(path)) return;
  if (is_new_folder_event(event, path)) queue_folder_look(path, FolderLookFlag::NewFolder);
  // Comes before the check for a missing path, so that deletions in the Tavlin folder nudge the
  // sync too.
  if (context_.nudge_sync && index::path_key(path).starts_with(tavlin_prefix_)) context_.nudge_sync();
  // Comes before the battery check: marking a path gone needs no hashing, so it is not put off.
  if (path_is_missing(path)) {
    std::optional<RootPlace> root;
    if (auto found = root_for_path(path)) root = found->place;
    mark_path_gone(root, path, context_.state->index, context_.device_of, context_.day_clock().now_unix);
    return;
  }
  if (context_.battery_saver_on()) {
    // deferred_ is a set, so a file that changes many times under the saver is held once and
    // observed later as it then stands.
    deferred_.insert(path);
    return;
  }
  observe_now(path);
}

void WatchLoop::take_watcher_item() {
  // The wait here paces the whole loop: a quiet cycle lasts about event_wait, and a timer that
  // runs out meanwhile is seen only afterwards.
  auto item = watcher_->next(context_.event_wait);
  if (!item) return;
  if (!*item) {
    context_.err("sync_loop: watch error: " + item->error().text);
    // Lost changes: every root is walked again, as the rescan flag asks.
    if (item->error().rescan_all) rescan_pending_ = true;
    return;
  }
  for (const auto& path : (*item)->paths) handle_path(**item, path);
}

void WatchLoop::rescan_all() {
  const auto roots = roots_;
  for (const auto& [key, root] : roots) rescan_root(root);
}

void WatchLoop::take_deferred() {
  if (deferred_.empty() || context_.battery_saver_on()) return;
  for (std::size_t taken = 0; taken < kDeferredPerCycle && !deferred_.empty(); ++taken) {
    const fs::path path = *deferred_.begin();
    // Taken out before it is observed, so a file whose observation throws does not come up again
    // in each cycle.
    deferred_.erase(deferred_.begin());
    observe_now(path);
  }
}

void WatchLoop::run_step(std::string_view name, const std::function<void()>& step) {
  try {
    step();
  } catch (const PoisonedLock&) {
    // Caught ahead of the general handlers, which would otherwise print it and let the loop go on.
    throw;
  } catch (const std::exception& fault) {
    context_.err("sync_loop: the " + std::string(name) + " failed: " + fault.what());
  } catch (...) {
    context_.err("sync_loop: the " + std::string(name) + " failed");
  }
}

void WatchLoop::cycle() {
  run_step("watch event", [this] { take_watcher_item(); });
  bool woken = take_flag(context_.state->watch_round_wanted);
  if (woken) poll_level_ = 0;
  const bool rescan = take_flag(context_.state->rescan_wanted) || std::exchange(rescan_pending_, false);
  if (rescan) {
    run_step("rescan", [this] { rescan_all(); });
    // Makes the walk step due in this same cycle, so the snapshot is refreshed right after the
    // rescan.
    walk_timer_ = now() - kWalkEvery;
    woken = true;
    poll_level_ = 0;
  }
  run_step("put-off files", [this] { take_deferred(); });
  if (now() - walk_timer_ >= kWalkEvery) {
    run_step("walk step", [this] { walk_step(); });
    walk_timer_ = now();
  }
  if (woken || now() - service_timer_ >= kServiceEvery) {
    // Not wrapped in run_step, because it wraps each of its own steps: one that throws does not
    // stop the ones after it. poll_step works the same way.
    service_step();
    service_timer_ = now();
  }
  if (woken || now() - poll_timer_ >= kPollIntervals[static_cast<std::size_t>(poll_level_)]) {
    poll_step();
    poll_timer_ = now();
  }
}

void WatchLoop::walk_step() {
  // Folder requests and the tidy come before the read, so the list below already holds their
  // effect.
  if (auto taken = index::take_in_folder_list(*context_.state->index.lock()); !taken)
    context_.err("sync_loop: could not apply a Orvik Folder request: " + taken.error().text());
  tidy();
  std::expected<std::vector<fs::path>, std::string> kept;
  {
    auto db = context_.state->index.lock();
    kept = context_.kept_orvik_folders(*db);
  }
  refresh_tavlin_prefix();
  // A failed read keeps the roots as they are: it is no removal of every folder.
  if (kept) {
    for (const auto& path : *kept) {
      if (roots_.contains(index::path_key(path))) continue;
      watch_root(path, RootKind::OrvikFolder);
      context_.out("sync_loop: picked up a newly added Orvik Folder: " + index::path_text(path));
    }
  }
  take_watched_folders();
  // Runs after the watched folders: when a folder on both lists loses its Orvik entry, its root
  // goes here and the next walk step brings it back as a watched root.
  if (kept) take_orvik_folders(*kept);
  update_left_pane();
  refresh_explorer_snapshot(*context_.state, {context_.left_pane, context_.write_snapshot, context_.err});
}

void WatchLoop::take_watched_folders() {
  auto read = index::list_watched_folders(*context_.state->index.lock());
  if (!read) return;
  std::set<std::string> listed;
  for (const auto& folder : *read) {
    const std::string key = index::path_key(folder.path);
    listed.insert(key);
    if (roots_.contains(key)) continue;
    watch_root(folder.path, RootKind::WatchedFolder);
    watched_keys_.insert(key);
    context_.out("sync_loop: picked up a newly watched folder: " + index::path_text(folder.path));
  }
  for (auto it = watched_keys_.begin(); it != watched_keys_.end();) {
    if (listed.contains(*it)) {
      ++it;
      continue;
    }
    // The extracted node owns the root until the block ends, so the reference below stays valid.
    // Versions not yet submitted are dropped with a watched folder; take_orvik_folders leaves
    // them, so they can still be sent.
    if (auto held = roots_.extract(*it)) {
      const Root& root = held.mapped();
      (void)watcher_->unwatch(root.place.path);
      (void)index::drop_unsubmitted_under(*context_.state->index.lock(), root.listed);
      context_.out("sync_loop: stopped watching a removed folder: " + index::path_text(root.listed));
    }
    it = watched_keys_.erase(it);
  }
}

void WatchLoop::take_orvik_folders(const std::vector<fs::path>& kept) {
  for (const auto& path : kept) orvik_keys_.insert(index::path_key(path));
  for (auto it = orvik_keys_.begin(); it != orvik_keys_.end();) {
    if (listed_by_key(kept, *it)) {
      ++it;
      continue;
    }
    if (auto held = roots_.extract(*it)) {
      const Root& root = held.mapped();
      (void)watcher_->unwatch(root.place.path);
      std::erase_if(*context_.state->orvik_folders.lock(),
                    [&](const fs::path& path) { return index::path_key(path) == *it; });
      if (context_.looks) context_.looks->put_back_folder_look(folder_look_paths(context_.state->data_folder), root.place.path);
      context_.out("sync_loop: stopped watching a removed Orvik Folder: " + index::path_text(root.listed));
    }
    it = orvik_keys_.erase(it);
  }
}

void WatchLoop::update_left_pane() {
  if (!context_.left_pane || !context_.looks) return;
  const fs::path tavlin = read_sync_folder(*context_.state->index.lock());
  const auto failed = [&](const std::string& error) {
    context_.err("sync_loop: could not point the left-pane entry at the Tavlin folder: " + error);
  };
  if (auto icon = context_.looks->ensure_orvik_folder_icon(folder_look_paths(context_.state->data_folder)); !icon)
    return failed(icon.error());
  auto changed = context_.looks->point_left_pane_entry(*context_.left_pane, tavlin);
  if (!changed) return failed(changed.error());
  // The result tells whether the entry changed, so the line is not printed again at every walk
  // step.
  if (*changed) context_.out("sync_loop: the left-pane entry now shows " + index::path_text(tavlin));
}

void WatchLoop::service_step() {
  const std::pair<std::string_view, const std::function<void()>*> steps[] = {
      {"pending sign-out step", &context_.steps.retry_pending_turn_off},
      {"send step", &context_.steps.send_step},
      {"gone-files report", &context_.steps.report_gone_files},
      {"name backfill", &context_.steps.run_name_backfill}};
  for (const auto& [name, step] : steps)
    if (*step) run_step(name, *step);
}

void WatchLoop::poll_step() {
  bool had_fingerprints = false;
  if (context_.steps.poll_status) run_step("status poll", [&] { had_fingerprints = context_.steps.poll_status(); });
  // An empty poll raises the level, so idle waits grow from 20 to 60, 300 and then 900 seconds. A
  // poll that throws leaves had_fingerprints false and counts as empty.
  poll_level_ = had_fingerprints ? 0 : std::min(poll_level_ + 1, 3);
  run_step("tooltip step", [this] { update_tray_tooltip(context_.set_tooltip, *context_.state); });
  if (context_.steps.own_key_signing_step) run_step("own-key signing step", context_.steps.own_key_signing_step);
}

void watch_loop(WatchContext context) {
  // Copied first, because context is moved from before a failure can be printed.
  auto err = context.err;
  auto loop = WatchLoop::start(std::move(context));
  if (!loop) {
    err("sync_loop: could not start a filesystem watcher: " + loop.error());
    return;
  }
  for (;;) (*loop)->cycle();
}

void start_watch_loop(WatchContext context) {
  platform::start_thread_or_die({}, [context = std::move(context)]() mutable { watch_loop(std::move(context)); });
}

}  // namespace tavlin::app
