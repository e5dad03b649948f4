// The status window's view over a large queue against the three index reads it rests on: 100,000
// unsent versions (1,000 of them held for tonight), 60 failures and 500 versions stamped today. The
// window asks every 5 s, so the view should cost little more than reading what it shows.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/sync_failures.h"
#include "app/testing/engine_double.h"
#include "app/ui/page_json.h"
#include "app/windows/status_lists.h"
#include "base/clock.h"
#include "bench/bench_timing.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "core/index/proof_results.h"
#include "core/index/send_queue.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tavlin::Connection;

// Fills an index and a failures file, hands both to an AppState, and times the view with its JSON
// text against three direct reads. The same DayClock value serves the filling, the view and the
// bare reads, so "today" means one day throughout, even if midnight passes during the run. Each
// side is run seven times in a row and its best time counts. The counts below also shape the data:
// rows are told apart purely by their position.
constexpr int kUnsent = 100'000;
constexpr int kHeld = 1'000;
constexpr int kFailures = 60;
constexpr int kStamped = 500;
constexpr int kRounds = 7;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "status_view_bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const auto& result) {
  if (!result) fail(result.error().text());
}

// Rows 0 to 999 are held, 1,000 to 99,999 are simply waiting, and 100,000 to 100,499 are stamped.
// One transaction covers them all, which spares a commit for each insert.
void fill(const Connection& db, const tavlin::DayClock& day, std::int64_t midnight) {
  check(db.exec("BEGIN"));
  check(tavlin::index::pref_set(db, "sync_folder", "/home/a/Tavlin"));
  for (int i = 0; i < kUnsent + kStamped; ++i) {
    const std::string id = "f" + std::to_string(i);
    const std::string shown = "/home/a/Tavlin/folder " + std::to_string(i % 40) + "/file " + std::to_string(i) + ".pdf";
    const bool stamped = i >= kUnsent;
    // The key is the shown path in lower case, made by SQLite from the same parameter that fills
    // display_path.
    check(db.execute("INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, display_path)"
                     " VALUES (lower(?1), ?2, ?3, 4096, 1000, ?4, ?1)",
                     shown, id, "sha-" + id, stamped ? "proven" : "pending"));
    std::optional<std::string> hold;
    // Holding a row for the current day is what marks it as held for tonight; the other rows keep
    // an empty hold.
    if (i < kHeld) hold = day.day;
    std::optional<std::int64_t> submitted, checked;
    if (stamped) {
      submitted = midnight + 60;
      // The check times differ by a second from row to row and all lie after midnight, the bound
      // that stamped_since is given below.
      checked = midnight + 60 + i;
    }
    check(db.execute("INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status,"
                     " submitted_unix, hold_day, status_checked_unix) VALUES (?1, ?2, ?3, 4096, 1000, 100, ?4, ?5, ?6, ?7)",
                     "v" + id, id, "sha-" + id, stamped ? "proven" : "pending", submitted, hold, checked));
  }
  check(db.exec("COMMIT"));
}

void write_failures(const fs::path& data_folder) {
  std::vector<tavlin::app::SyncFailure> failures;
  for (int i = 0; i < kFailures; ++i) {
    // Starts past the held rows and steps by 97, so the last failure is file 6,723, still among
    // the waiting ones. The path must be spelled exactly as in fill: i = 1 gives "folder 17/file
    // 1097.pdf".
    const int file = kHeld + i * 97;
    failures.push_back({"/home/a/Tavlin/folder " + std::to_string(file % 40) + "/file " + std::to_string(file) + ".pdf",
                        "Tavlin could not take this file.", "2026-03-02T10:00:00+01:00"});
  }
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the state is built.
  std::ofstream(data_folder / tavlin::app::kFailuresFileName) << tavlin::app::sync_failures_json(failures);
}

double best_of(auto&& work) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) best = std::min(best, tavlin::bench::seconds_to_run(work));
  return best;
}

}  // namespace

int main() {
  tavlin::testing::TempDir dir;
  const tavlin::DayClock day = tavlin::local_day_clock();
  const std::int64_t midnight = tavlin::app::local_midnight(day.now_unix);
  auto db = tavlin::index::open_index(tavlin::index::index_path(dir.path()));
  if (!db) fail(db.error().text());
  fill(*db, day, midnight);
  write_failures(dir.path());
  // The index moves into the state here; from now on it is reached through state.index and its
  // lock.
  tavlin::app::AppState state({"https://tavlin.example", dir.path(), {}, std::move(*db), {}, {}});
  tavlin::testing::EngineDouble engine;

  // Gathers sizes from both sides, so their results are really used; the check at the end reads
  // it.
  std::size_t shown = 0;
  const double ours = best_of([&] {
    const auto view = tavlin::app::status_window_view(state, engine, day);
    shown += tavlin::app::page_json_text(tavlin::app::page_json(view)).size();
    // Guards the measurement: a view with empty or short lists would be quick for the wrong
    // reason.
    if (view.lists.waiting_count == 0 || view.lists.failed_count != kFailures) fail("the view lost its lists");
  });
  const double bare = best_of([&] {
    // A single lock is held across the three reads.
    auto index = state.index.lock();
    auto held = tavlin::index::held_versions(*index, day);
    auto queued = tavlin::index::unsubmitted_versions(*index, 1'000'000);
    auto stamped = tavlin::index::stamped_since(*index, midnight, 50);
    if (!held || !queued || !stamped) fail("a bare read failed");
    shown += held->size() + queued->size() + stamped->items.size();
  });
  if (shown == 0) fail("nothing was read");
  std::printf("status_view_100k_vs_bare_queries %.2f\n", ours / bare);
  return 0;
}
