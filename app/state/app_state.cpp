/*
 * Builds the shared state and answers whether syncing is paused, whether a credential is held and
 * how far the index has moved. The constructor hooks SQLite's row updates to two counters, which
 * index_revision joins with the database's own version number. A pause is stored as a deadline and
 * compared with the clock on demand, so no timer has to end it.
 */
#include "app/state/app_state.h"

#include <sqlite3.h>

#include <string_view>

namespace tavlin::app {

namespace {

void count_row_change(void* state, int, const char*, const char* table, sqlite3_int64) {
  // Runs inside the write itself, while the writer holds the index lock, so it only adds to an
  // atomic and takes no lock.
  auto& counted = *static_cast<AppState*>(state);
  (std::string_view(table) == "prefs" ? counted.index_pref_changes : counted.index_row_changes).fetch_add(1);
}

}  // namespace

AppState::AppState(AppStateInit init)
    : web_base_url(std::move(init.web_base_url)),
      data_folder(std::move(init.data_folder)),
      orvik_folders("orvik folders", std::move(init.orvik_folders)),
      index("index", std::move(init.index)),
      install_credential("install credential", std::move(init.install_credential)),
      account_name("account name"),
      paused_until("paused until"),
      monotonic_now_(std::move(init.monotonic_now)) {
  // The hook keeps a raw pointer to this object, which must therefore stay at one address; a null
  // connection gets no hook.
  if (auto db = index.lock(); db->get()) sqlite3_update_hook(db->get(), count_row_change, this);
}

std::optional<IndexRevision> index_revision(const Connection& db, const AppState& state, PrefWrites prefs) {
  // SQLite moves data_version only for commits made by other connections, so this connection's own
  // writes must come from the counters.
  auto version = db.query_int64("PRAGMA data_version");
  if (!version) return std::nullopt;
  const std::int64_t own = state.index_row_changes.load() +
                           (prefs == PrefWrites::Counted ? state.index_pref_changes.load() : 0);
  return IndexRevision{own, version->value_or(0)};
}

std::chrono::steady_clock::time_point AppState::now() const {
  return monotonic_now_ ? monotonic_now_() : std::chrono::steady_clock::now();
}

void AppState::set_paused_until(std::optional<std::chrono::steady_clock::duration> duration) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (duration) deadline = now() + *duration;
  *paused_until.lock() = deadline;
}

bool AppState::is_paused() {
  auto deadline = paused_until.lock();
  if (!*deadline) return false;
  // The lock is held from this check through the reset, so a new deadline set by another thread
  // can't be wiped.
  if (**deadline <= now()) {
    deadline->reset();
    return false;
  }
  return true;
}

void AppState::want_everything() {
  watch_round_wanted = true;
  rescan_wanted = true;
  device_folders_wanted = true;
  device_report_wanted = true;
}

bool AppState::signed_in() { return install_credential.lock()->has_value(); }

}  // namespace tavlin::app
