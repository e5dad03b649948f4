// The state the program's threads share. A few fields are fixed at construction and read without a
// lock; every field that changes has its own lock (Guarded) or is an atomic, so a
// thread takes only the lock of the field it needs. Handed around as std::shared_ptr<AppState>.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/state/notices.h"
#include "app/state/snapshot_inputs.h"
#include "base/guarded.h"
#include "base/sqlite.h"

namespace tavlin::app {

using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

// The signed-in account's display name as last read from the service; times are monotonic.
struct AccountNameCache {
  std::optional<std::string> display_name;
  std::optional<std::chrono::steady_clock::time_point> fetched_at;  // end of the last good read
  bool failed = false;                                              // the latest read failed
  std::chrono::steady_clock::time_point failed_at{};
};

struct SidebarEntry;

// What the set-up step gives the state; every other field starts empty or false.
struct AppStateInit {
  std::string web_base_url;
  std::filesystem::path data_folder;
  std::vector<std::filesystem::path> orvik_folders;
  Connection index;
  std::optional<std::string> install_credential;
  MonotonicNow monotonic_now;  // empty: the steady clock
};

class AppState {
 public:
  explicit AppState(AppStateInit init);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const std::string web_base_url;
  const std::filesystem::path data_folder;
  // The navigation-pane entry's record (its target has its own lock); none without one. Set by the
  // set-up step before any other thread sees the state, read-only after.
  std::shared_ptr<SidebarEntry> sidebar;

  Guarded<std::vector<std::filesystem::path>> orvik_folders;
  // Every use of the local index by any thread happens under this lock.
  Guarded<Connection> index;
  // Rows written through `index` to any table but the preferences: a cursor or flag kept there
  // changes nothing that the Explorer snapshot shows.
  std::atomic<std::int64_t> index_row_changes{0};
  std::atomic<std::int64_t> index_pref_changes{0};  // and those written to the preferences
  Guarded<std::optional<std::string>> install_credential;
  Guarded<AccountNameCache> account_name;
  Guarded<std::optional<std::chrono::steady_clock::time_point>> paused_until;
  Notices notices;
  // The inputs of the last Explorer snapshot published, shared by every thread that publishes one.
  Guarded<std::optional<SnapshotInputs>> published_snapshot{"published snapshot"};
  // Where the index stood when the tray tooltip last counted the files.
  Guarded<std::optional<IndexRevision>> tooltip_counted{"tooltip counted"};

  // Look-again flags: a setter stores true; the loop that serves one takes it with take_flag.
  std::atomic<bool> watch_round_wanted{false};     // wake: the watch loop sends and polls at once
  std::atomic<bool> rescan_wanted{false};          // rescan: the watch loop walks its roots again
  std::atomic<bool> device_folders_wanted{false};  // reread: device folders counted again
  std::atomic<bool> device_report_wanted{false};   // requests-now: device report without its spacing
  std::atomic<bool> status_told_elsewhere{false};  // the status loop tells the pages again
  // Set by a watch-loop service call that failed with a network error, cleared by one that worked.
  std::atomic<bool> offline{false};

  // Stores now + duration as the pause deadline, or clears it.
  void set_paused_until(std::optional<std::chrono::steady_clock::duration> duration);
  // True while the deadline lies ahead; a deadline reached is cleared.
  bool is_paused();
  // Raises the four look-again flags.
  void want_everything();
  bool signed_in();
  // The state's monotonic clock (injected by tests).
  std::chrono::steady_clock::time_point now() const;

 private:
  MonotonicNow monotonic_now_;
};

// Where the index stands, read under its lock; none when the index cannot say. The preferences' own
// writes are left out where only the files' rows matter.
enum class PrefWrites { Left, Counted };
std::optional<IndexRevision> index_revision(const Connection& db, const AppState& state,
                                            PrefWrites prefs = PrefWrites::Left);

// The flag's value, leaving it false: a request made many times is taken once.
inline bool take_flag(std::atomic<bool>& flag) { return flag.exchange(false); }

}  // namespace tavlin::app
