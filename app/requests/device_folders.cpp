/*
 * Runs one loop thread that owns DeviceFoldersLoop without a lock. Census readers hand their
 * results back through the two locked DeviceFolderTables members, and request passes answer
 * through the atomic PassFlags, so what a thread produces is picked up by a later iteration. An
 * iteration first makes the watcher, the registry and the progress table agree with the folder
 * list, then turns file events into settled changes and those into censuses, then starts passes
 * and sends reports. The order matters: a reader claimed early in an iteration holds back the
 * forced report and the kept-copies pass later in the same one.
 */
#include "app/requests/device_folders.h"

#include <thread>
#include <variant>

#include "app/requests/device_reports.h"
#include "app/state/output_lines.h"
#include "app/state/sync_wire.h"
#include "base/clock.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/path_rules.h"
#include "core/service/display_texts.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using service::DeviceFolderKind;

// One lock covers the whole listing, so the set-up state, the Tavlin folder and the watched rows
// are read without another user of this connection writing in between.
std::vector<DeviceFolder> list_device_folders(AppState& state) {
  std::vector<DeviceFolder> folders;
  auto index = state.index.lock();
  if (setup_done(*index)) {
    const fs::path path = read_sync_folder(*index);
    folders.push_back({service::sync_folder_key(*index), service::folder_label_for_path(path), path,
                       DeviceFolderKind::Sync});
  }
  if (auto rows = index::list_watched_folders(*index)) {
    for (auto& row : *rows) folders.push_back({row.folder_key, row.label, row.path, DeviceFolderKind::Watched});
  }
  return folders;
}

// Runs on a thread that spawn_folder_reader has claimed for the key. The files are counted with no
// lock held; the progress table is locked for short updates, so status lines can be read
// meanwhile. Without show_progress the old figures stay in place until the new ones are ready.
void read_device_folder(DeviceFolderTables& tables, const std::string& key, const fs::path& path, bool show_progress,
                        const MonotonicNow& now) {
  if (show_progress) {
    auto progress = tables.progress.lock();
    auto& entry = (*progress)[key];
    entry.state = ProgressState::Indexing;
    entry.read = 0;
    entry.total = 0;
  }
  auto on_progress = [&](std::uint64_t done, std::uint64_t known) {
    if (!show_progress) return;
    auto progress = tables.progress.lock();
    // The folder may have left the list while it is being counted. Looking the key up, not
    // indexing with it, keeps a progress call from bringing the entry back.
    auto found = progress->find(key);
    if (found == progress->end()) return;
    found->second.read = done;
    // The known total can lag behind the files already read: with 12 done and 10 known the line
    // shows 12 of 12, not 12 of 10.
    found->second.total = std::max(done, known);
  };
  auto counted = service::count_folder_files(path, on_progress);
  if (!counted) print_err("device_folders: could not read a watched folder: " + counted.error().message());
  {
    auto progress = tables.progress.lock();
    auto& entry = (*progress)[key];
    if (counted) {
      entry.state = ProgressState::Watched;
      entry.read = entry.total = counted->total;
      entry.skipped = counted->skipped;
      // The time moves forward only. If the loop noted a change at 1050 and the census finds 1000
      // as the newest file time, 1050 stays.
      if (counted->has_change && (!entry.last_change_unix || *entry.last_change_unix < counted->last_change_unix)) {
        entry.last_change_unix = counted->last_change_unix;
      }
    } else {
      entry.state = ProgressState::Error;
      entry.read = entry.total = 0;
    }
    // Set after a failure too, so an unreadable folder waits for the regular 900 second census and
    // is not read again at once.
    entry.last_checked = now();
  }
  // The claim goes last, after the result is stored: code that finds readers_running empty can
  // rely on the figures of the finished censuses being in the table.
  tables.readers_running.lock()->erase(key);
}

void spawn_folder_reader(DeviceFolderTables& tables, const ThreadStarter& start, const std::string& key,
                         const fs::path& path, bool show_progress, const MonotonicNow& now) {
  // The insert is both test and claim: a second call for a key being counted returns here. It must
  // come before the start, because a quick reader could otherwise erase the key before it was
  // inserted and leave it claimed for good.
  if (!tables.readers_running.lock()->insert(key).second) return;
  // Key and path are copied into the thread, but the tables are held by reference and must outlive
  // it.
  auto started = start([&tables, key, path, show_progress, now] {
    read_device_folder(tables, key, path, show_progress, now);
  });
  if (started) return;
  tables.readers_running.lock()->erase(key);
  print_err("device_folders: could not start a thread: " + started.error());
}

std::expected<FolderWatch, std::string> device_folders_watcher() {
  platform::WatcherOptions options;
  options.skip_folder = [](const fs::path& folder) { return index::is_skipped_dir(folder.filename().string()); };
  auto created = platform::FileWatcher::create(std::move(options));
  if (!created) return std::unexpected(created.error());
  // Shared ownership lets the three callables use one watcher, which lives until the last of them
  // is gone; std::function also needs callables that can be copied.
  std::shared_ptr<platform::FileWatcher> watcher = std::move(*created);
  return FolderWatch{
      .watch = [watcher](const fs::path& folder) { return watcher->watch(folder); },
      .unwatch = [watcher](const fs::path& folder) { (void)watcher->unwatch(folder); },
      .next = [watcher] { return watcher->next(0ms); },
  };
}

namespace {

bool listed_with_key(const std::vector<DeviceFolder>& folders, const std::string& key, const fs::path& path) {
  for (const auto& folder : folders) {
    // The key decides, then the path: a folder that keeps its key but has moved counts as not
    // listed. The caller then drops the old registration and adds the new path in the same pass.
    if (folder.folder_key == key) return index::path_key(folder.path) == index::path_key(path);
  }
  return false;
}

// Steps 2 to 4: folders that went or moved leave the loop's care, new ones are watched and counted.
void follow_the_list(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders) {
  for (auto it = loop.registry.begin(); it != loop.registry.end();) {
    if (listed_with_key(folders, it->first, it->second)) {
      ++it;
      continue;
    }
    if (loop.watcher) loop.watcher->unwatch(it->second);
    loop.change_times.erase(it->first);
    world.tables->progress.lock()->erase(it->first);
    // The registry item goes last, since the lines above still read its key and path. erase
    // returns the next item, which keeps the loop valid.
    it = loop.registry.erase(it);
  }
  {
    auto progress = world.tables->progress.lock();
    // The loop above clears entries of registered folders. This sweep also catches an entry that a
    // late census wrote back after its folder had been removed.
    std::erase_if(*progress, [&](const auto& item) {
      return std::ranges::none_of(folders, [&](const DeviceFolder& f) { return f.folder_key == item.first; });
    });
  }
  for (const auto& folder : folders) {
    if (loop.registry.contains(folder.folder_key)) continue;
    if (loop.watcher) {
      // A folder that cannot be watched is still registered and counted; with no events for it,
      // the regular census is what notices changes inside it.
      if (auto watched = loop.watcher->watch(folder.path); !watched) {
        print_err("device_folders: could not watch a folder: " + watched.error());
      }
    }
    loop.registry.emplace(folder.folder_key, folder.path);
    spawn_folder_reader(*world.tables, world.start_thread, folder.folder_key, folder.path, true, world.monotonic);
  }
}

const DeviceFolder* sync_folder_of(const std::vector<DeviceFolder>& folders) {
  for (const auto& folder : folders) {
    if (folder.kind == DeviceFolderKind::Sync) return &folder;
  }
  return nullptr;
}

// Steps 5 and 6.
void follow_tavlin_folder_and_reread(DeviceFoldersLoop& loop, DeviceFoldersWorld& world,
                                     const std::vector<DeviceFolder>& folders) {
  const DeviceFolder* sync = sync_folder_of(folders);
  // Counts as moved when the Tavlin folder appears, disappears or has another path. Paths are
  // compared by key, so two spellings with the same key are no move.
  const bool moved = sync ? (!loop.tavlin_path || index::path_key(*loop.tavlin_path) != index::path_key(sync->path))
                          : loop.tavlin_path.has_value();
  if (moved) service::note_tree_change(loop.tree_report);
  loop.tavlin_path = sync ? std::optional(sync->path) : std::nullopt;

  if (take_flag(world.state->device_folders_wanted)) {
    for (const auto& folder : folders) {
      spawn_folder_reader(*world.tables, world.start_thread, folder.folder_key, folder.path, false, world.monotonic);
    }
    service::note_tree_change(loop.tree_report);
  } else if (!loop.pending_report) {
    return;
  }
  // A requested report waits for the censuses it started. pending_report carries the request over:
  // later iterations, with the flag already taken, come back to this check until no reader runs,
  // and then clearing last_sent_at lifts the spacing.
  if (!world.tables->readers_running.lock()->empty()) {
    loop.pending_report = true;
    return;
  }
  loop.pending_report = false;
  loop.folder_report.last_sent_at.reset();
}

void note_change(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders,
                 const fs::path& path, SteadyTime now) {
  if (index::is_ignored_name(path)) return;
  const std::string key = index::path_key(path);
  for (const auto& folder : folders) {
    // The prefix belongs to the inside of the folder: with photos watched, a change to
    // photos/a.txt matches, while photos itself and photosets/x.txt do not. The loop goes on after
    // a match, so a path inside two nested folders marks both.
    if (!key.starts_with(index::folder_prefix(index::path_key(folder.path)))) continue;
    if (folder.kind == DeviceFolderKind::Sync) service::note_tree_change(loop.tree_report);
    // A later event overwrites the time, so the wait starts again: changes at 0 and 3 seconds are
    // counted at 8, not at 5.
    loop.change_times[folder.folder_key] = now;
    auto progress = world.tables->progress.lock();
    if (auto found = progress->find(folder.folder_key); found != progress->end()) {
      found->second.last_change_unix = world.unix_now();
    }
  }
}

// A folder deleted or moved away as a whole sends no event for a path inside it that the loop could
// follow, and would read "watched" until the regular census: it is counted again at once instead.
bool gone_since_counted(const FolderProgress& entry, const fs::path& path) {
  std::error_code error;
  // The error_code form does not throw, and a path that cannot be examined counts as gone. Asking
  // for the Watched state stops repeats: once the new census has failed, the state is Error.
  return entry.state == ProgressState::Watched && !fs::is_directory(path, error);
}

// Steps 7 to 9.
void count_changed_folders(DeviceFoldersLoop& loop, DeviceFoldersWorld& world,
                           const std::vector<DeviceFolder>& folders, SteadyTime now) {
  while (loop.watcher) {
    auto item = loop.watcher->next();
    if (!item) break;
    // A failed item and a mere access are passed over, and the draining goes on with the next
    // item.
    if (!item->has_value() || (*item)->kind == platform::WatchKind::Access) continue;
    for (const auto& path : (*item)->paths) note_change(loop, world, folders, path, now);
  }
  auto spawn = [&](const std::string& key) {
    for (const auto& folder : folders) {
      if (folder.folder_key == key) {
        spawn_folder_reader(*world.tables, world.start_thread, key, folder.path, false, world.monotonic);
      }
    }
  };
  // Keys are collected first because erasing from change_times inside the range loop would
  // invalidate its iterator.
  std::vector<std::string> settled;
  for (const auto& [key, at] : loop.change_times) {
    if (now - at >= 5s) settled.push_back(key);
  }
  for (const auto& key : settled) {
    loop.change_times.erase(key);
    spawn(key);
  }
  std::vector<std::string> due;
  {
    // The lock ends with this block, before readers are started, so no thread is launched while
    // the progress table is held.
    auto progress = world.tables->progress.lock();
    for (const auto& folder : folders) {
      auto found = progress->find(folder.folder_key);
      // A folder without last_checked has not finished a census yet, so there is no time to
      // measure from.
      if (found == progress->end() || !found->second.last_checked) continue;
      const bool gone = folder.kind == DeviceFolderKind::Watched && gone_since_counted(found->second, folder.path);
      if (now - *found->second.last_checked >= 900s || gone) {
        due.push_back(folder.folder_key);
      }
    }
  }
  for (const auto& key : due) spawn(key);
}

bool spaced(const std::optional<SteadyTime>& last, SteadyTime now, std::chrono::seconds spacing) {
  // No earlier start counts as due. With a spacing of 30 seconds and a start at 100, the next is
  // allowed from 130 on.
  return !last || now - *last >= spacing;
}

// Claims the busy flag and starts the pass; a thread that cannot start gives the flag back.
bool start_pass(DeviceFoldersWorld& world, std::atomic<bool>& busy, std::function<void()> pass) {
  // exchange returns the old value: true means a pass of this kind still runs, and the flag stays
  // set for that pass to clear. Claiming before the thread starts keeps a quick pass from clearing
  // the flag too early.
  if (busy.exchange(true)) return false;
  auto started = world.start_thread(std::move(pass));
  if (started) return true;
  busy = false;
  print_err("device_folders: could not start a thread: " + started.error());
  return false;
}

void start_request_pass(DeviceFoldersWorld& world, const std::shared_ptr<PassFlags>& flags,
                        std::atomic<bool> PassFlags::*busy, const std::function<void(bool)>& pass, bool forced,
                        std::optional<SteadyTime>& last, SteadyTime now) {
  // A forced request skips the 30 second spacing, but not the busy check in start_pass.
  if (!pass || !(forced || spaced(last, now, 30s))) return;
  if (start_pass(world, (*flags).*busy, [flags, busy, pass, forced] {
        pass(forced);
        (*flags).*busy = false;
      })) {
    // Set only when a thread started, so an attempt that met a busy pass or had no thread does not
    // use up the spacing.
    last = now;
  }
}

// Step 10. Each kind keeps its own start time and spacing, so a folder-request pass that waits on
// the person never lets file-request passes run every iteration.
void start_request_passes(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, SteadyTime now) {
  // The request is taken before the sign-in check, so one made while signed out is used up and
  // does not wait for a credential.
  const bool forced = take_flag(world.state->device_report_wanted);
  if (!world.state->signed_in()) return;
  auto flags = loop.flags;
  const auto& passes = world.passes;
  start_request_pass(world, flags, &PassFlags::folder_busy, passes.folder_requests, forced,
                     loop.last_folder_requests, now);
  start_request_pass(world, flags, &PassFlags::file_busy, passes.file_requests, forced, loop.last_file_requests, now);
  // The pass sets the flag on its own thread; the half hour runs from the iteration that sees it,
  // not from the moment the service answered.
  if (take_flag(flags->kept_hold)) loop.kept_hold_until = now + 1800s;
  if (!passes.kept_copies || !spaced(loop.last_kept_copies, now, 600s)) return;
  if (loop.kept_hold_until && now < *loop.kept_hold_until) return;
  if (!world.tables->readers_running.lock()->empty()) return;
  auto pass = passes.kept_copies;
  if (start_pass(world, flags->kept_busy, [flags, pass] {
        flags->kept_hold = pass();
        flags->kept_busy = false;
      })) {
    loop.last_kept_copies = now;
  }
}

// The list reads several preferences and a table; an iteration every two seconds asks for it again
// only after a write to the index.
std::vector<DeviceFolder> current_device_folders(DeviceFoldersLoop& loop, AppState& state) {
  std::optional<IndexRevision> revision;
  {
    auto index = state.index.lock();
    revision = index_revision(*index, state, PrefWrites::Counted);
  }
  // Without a revision there is nothing to compare, so the list is read again. The revision kept
  // is the one taken before the listing: a write during it, such as making the Tavlin folder's
  // key, causes one more listing instead of being missed.
  if (revision && revision == loop.folders_listed_at) return loop.folders;
  loop.folders = list_device_folders(state);
  loop.folders_listed_at = revision;
  return loop.folders;
}

}  // namespace

void device_folders_iteration(DeviceFoldersLoop& loop, DeviceFoldersWorld& world) {
  const std::vector<DeviceFolder> folders = current_device_folders(loop, *world.state);
  follow_the_list(loop, world, folders);
  follow_tavlin_folder_and_reread(loop, world, folders);
  // One reading serves the change times, the census ages and the pass spacing. A reader may store
  // a later last_checked after it; the difference is then negative and counts as not due.
  const SteadyTime now = world.monotonic();
  count_changed_folders(loop, world, folders, now);
  start_request_passes(loop, world, now);
  folder_report_step(loop, world, folders);
  if (sync_folder_of(folders)) tree_report_step(loop, world, folders);
}

void start_device_folders(const platform::AppHandle&, const std::shared_ptr<AppState>& state, RequestPasses passes) {
  (void)platform::start_thread({.name = "device-folders"}, [state, passes = std::move(passes)] {
    DeviceFoldersLoop loop;
    // Without a watcher the loop still runs, and the regular census and the check for vanished
    // folders take the place of events.
    if (auto watcher = device_folders_watcher()) {
      loop.watcher = std::move(*watcher);
    } else {
      print_err("device_folders: could not start a file watcher: " + watcher.error());
    }
    DeviceFoldersWorld world{
        .state = state,
        .tables = &device_folder_tables(),
        .monotonic = [] { return std::chrono::steady_clock::now(); },
        .unix_now = [] { return now_unix(); },
        .start_thread = [](std::function<void()> body) { return platform::start_thread({}, std::move(body)); },
        .passes = passes,
        .client = service::build_http_client(state->web_base_url, 20s),
    };
    for (;;) {
      device_folders_iteration(loop, world);
      // The pause follows the work, so the distance between two starts is two seconds plus the
      // length of the iteration.
      std::this_thread::sleep_for(2s);
    }
  });
}

}  // namespace tavlin::app
