// The watch loop: the one thread that stamps files. It watches every watched folder and Orvik Folder,
// records each changed file, keeps its roots in step with the index, and on timers runs the service
// steps, the status poll and the snapshot and tooltip steps. One cycle is a function of its own, and
// every clock, probe and neighbouring subsystem comes through the context, so tests drive cycles.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/folders/orvik_folder_walks.h"
#include "app/looks/folder_look_worker.h"
#include "app/looks/folder_looks.h"
#include "app/stamping/file_observation.h"
#include "app/stamping/snapshot_steps.h"
#include "app/state/app_state.h"
#include "app/state/output_lines.h"
#include "base/clock.h"
#include "core/index/fingerprint.h"
#include "platform/desktop/power_saver.h"
#include "platform/files/file_watcher.h"

namespace tavlin::app {

// Steps of other subsystems run by the loop; an absent one is skipped.
struct LoopSteps {
  std::function<void()> retry_pending_turn_off;
  std::function<void()> send_step;
  std::function<void()> report_gone_files;
  std::function<void()> run_name_backfill;
  std::function<bool()> poll_status;  // whether it had fingerprints to poll
  std::function<void()> own_key_signing_step;
};

using KeptOrvikFolders =
    std::function<std::expected<std::vector<std::filesystem::path>, std::string>(const Connection& index)>;
using WatcherMaker = std::function<std::expected<std::unique_ptr<platform::FileWatcher>, std::string>()>;

// The Orvik Folders that stay (those outside the Tavlin folder leave once set-up is done), or the read error.
std::expected<std::vector<std::filesystem::path>, std::string> orvik_folders_that_stay(const Connection& index);
// The loop's own clock, pacer and watcher, which a context has unless a test gives its own.
std::chrono::steady_clock::time_point steady_now();
std::unique_ptr<index::HashPacer> gentle_hash_pacer();
std::expected<std::unique_ptr<platform::FileWatcher>, std::string> folder_watcher();

// The loop's clocks and probes start as the program's own; the program adds its neighbours.
struct WatchContext : OutputLines {
  std::shared_ptr<AppState> state;
  std::function<void()> nudge_sync;  // empty without a sync worker
  // Under the index lock; an error is not an empty list.
  KeptOrvikFolders kept_orvik_folders = orvik_folders_that_stay;
  std::shared_ptr<FolderLooks> looks;  // none: folders keep their look
  std::shared_ptr<FolderLookQueue> folder_jobs;
  std::optional<LeftPaneEntry> left_pane;
  index::SnapshotWriter write_snapshot;
  TooltipSetter set_tooltip;
  LoopSteps steps;
  std::function<bool()> battery_saver_on = platform::power_saver_on;
  MonotonicNow monotonic = steady_now;
  std::function<DayClock()> day_clock = local_day_clock;
  std::function<std::unique_ptr<index::HashPacer>()> make_pacer = gentle_hash_pacer;
  index::SleepFor hash_sleep = index::sleep_thread;
  DeviceOf device_of = folder_device;
  WatcherMaker make_watcher = folder_watcher;
  std::chrono::milliseconds event_wait{2000};
};

enum class RootKind { WatchedFolder, OrvikFolder };

struct Root {
  RootPlace place;
  std::filesystem::path listed;  // as the index holds it
  RootKind kind = RootKind::WatchedFolder;
};

class WatchLoop {
 public:
  // The start-up: the watcher, the tidy, the first scans of every root. Fails only without a watcher.
  static std::expected<std::unique_ptr<WatchLoop>, std::string> start(WatchContext context);
  // One cycle: at most one watcher event, the flags, the put-off files and whichever timed steps are due.
  void cycle();

  const std::map<std::string, Root>& roots() const { return roots_; }
  std::size_t deferred_count() const { return deferred_.size(); }
  int poll_level() const { return poll_level_; }
  void watch_root(const std::filesystem::path& listed, RootKind kind);
  void rescan_root(const Root& root);
  void mark_missing_files_gone(const Root& root);
  bool is_under_root(const std::filesystem::path& path) const;
  std::optional<Root> root_for_path(const std::filesystem::path& path) const;

 private:
  WatchLoop(WatchContext context, std::unique_ptr<platform::FileWatcher> watcher);
  void start_up();
  // A step that throws is printed and the loop goes on; a poisoned lock is fatal, as everywhere.
  void run_step(std::string_view name, const std::function<void()>& step);
  void sync_shared_orvik_list();
  std::size_t scan_root(const Root& root);
  void observe_now(const std::filesystem::path& path);
  void handle_path(const platform::WatchEvent& event, const std::filesystem::path& path);
  void take_watcher_item();
  void rescan_all();
  void take_deferred();
  void walk_step();
  void take_orvik_folders(const std::vector<std::filesystem::path>& kept);
  void take_watched_folders();
  void update_left_pane();
  void service_step();
  void poll_step();
  void tidy();
  void refresh_tavlin_prefix();
  void queue_folder_look(const std::filesystem::path& folder, FolderLookFlag flag);
  std::chrono::steady_clock::time_point now() const { return context_.monotonic(); }

  WatchContext context_;
  std::unique_ptr<platform::FileWatcher> watcher_;
  std::unique_ptr<index::HashPacer> pacer_;
  std::shared_ptr<FolderList> orvik_list_;
  std::map<std::string, Root> roots_;
  std::set<std::string> watched_keys_;
  std::set<std::string> orvik_keys_;
  std::set<std::filesystem::path> deferred_;
  std::size_t recorded_ = 0;
  bool starting_ = true;
  bool rescan_pending_ = false;
  std::string tavlin_prefix_;
  std::chrono::steady_clock::time_point walk_timer_{}, service_timer_{}, poll_timer_{};
  int poll_level_ = 0;
};

// The thread body: returns only when no watcher can be made.
void watch_loop(WatchContext context);
// Starts the loop on its own detached thread; a thread that cannot start is fatal.
void start_watch_loop(WatchContext context);

}  // namespace tavlin::app
