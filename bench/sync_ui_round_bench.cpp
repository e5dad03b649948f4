// One unchanged round of the sync UI loop (status, filter_attention, activity revision, compare)
// against a bare status read of the same sync control, over a real index of 10,000 files and an
// engine status with a full recent list of 100. Prints the ratio of the two times (best of rounds).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/sync/sync_control.h"
#include "app/sync/sync_worker.h"
#include "app/ui/attention_filter.h"
#include "base/sha256.h"
#include "bench/bench_timing.h"
#include "core/index/file_records.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "testing/temp_dir.h"

namespace {

using namespace tavlin;

// Sets up a sync control without a running engine: the status board is filled by hand and placed
// in the shared slot that the control's handle was given. Each round then times 2,000 bare status
// reads, followed by 2,000 full passes of the loop's work. Nothing alters the status between
// passes, so the comparison takes its unchanged path. The best time of each side goes into the
// ratio.
constexpr int kFiles = 10000;
constexpr int kRecent = 100;
constexpr int kReads = 2000;
constexpr int kRounds = 9;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "sync_ui_round_bench: %s\n", what.c_str());
  std::exit(1);
}

// The view points into a temporary string, which lives until the whole expression has been
// evaluated, so the hash reads valid text.
std::string sha_of(int i) { return sha256_hex(std::string_view("file " + std::to_string(i))); }

std::shared_ptr<app::AppState> make_state(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "data");
  auto index = index::open_index(index::index_path(dir / "data"));
  if (!index) fail(index.error().text());
  // A single transaction spans the 10,000 upserts, which spares a commit for each of them.
  if (!index->execute("BEGIN")) fail("begin");
  for (int i = 0; i < kFiles; ++i) {
    // A hundred files share a folder: file 250 goes into folder-2.
    const auto file = dir / "Tavlin" / ("folder-" + std::to_string(i / 100)) / ("file-" + std::to_string(i) + ".txt");
    if (!index::upsert_scanned_file(*index, file, sha_of(i), 100, 1700000000, std::nullopt, std::nullopt))
      fail("upsert");
  }
  if (!index->execute("COMMIT")) fail("commit");
  if (!index::pref_set(*index, "setup_done", "1")) fail("pref");
  app::AppStateInit init;
  init.web_base_url = "http://127.0.0.1:1";
  init.data_folder = dir / "data";
  // The index is moved into the state, so the preference above had to be written first.
  init.index = std::move(*index);
  init.install_credential = "credential-1";
  return std::make_shared<app::AppState>(std::move(init));
}

}  // namespace

int main() {
  testing::TempDir dir;
  auto state = make_state(dir.path());
  auto shared = std::make_shared<app::SyncShared>();
  // The sender goes to the handle, while the receiver stays in scope until main ends; no command
  // is taken from it.
  auto [sender, receiver] = channel<app::SyncCommand>("commands");
  auto handle = std::make_shared<app::SyncHandle>(state, shared, std::move(sender));
  app::SyncControl control(handle);
  sync::SyncStatus board_status;
  board_status.state = sync::UpToDate{};
  for (int i = 0; i < kRecent; ++i)
    board_status.recent.push_back({"folder/file-" + std::to_string(i) + ".txt", sha_of(i), 1, 1700000000 + i});
  // The board is filled before it is put into the slot, so a reader of the slot finds the complete
  // status.
  auto board = std::make_shared<sync::StatusBoard>();
  sync::status_replace(*board, std::move(board_status));
  *shared->status_slot.lock() = board;

  // The status and revision that each pass is compared with, read once before the timing starts
  // and not updated afterwards.
  app::EngineStatus previous = app::filter_attention(control.status(), state->notices);
  std::uint64_t revision = control.activity_signature();
  std::uint64_t changes = 0;
  double ours = 1e9, baseline = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    baseline = std::min(baseline, bench::seconds_to_run([&] {
      // Adding the index uses the value that was read, so the read cannot be dropped as dead work.
      for (int i = 0; i < kReads; ++i) changes += control.status().index();
    }));
    ours = std::min(ours, bench::seconds_to_run([&] {
      for (int i = 0; i < kReads; ++i) {
        app::EngineStatus now = app::filter_attention(control.status(), state->notices);
        const std::uint64_t seen = control.activity_signature();
        // The full status is compared first, and that includes the recent list when the two are
        // otherwise equal.
        if (now != previous || seen != revision) ++changes;
      }
    }));
  }
  // The limit works out at 9 × 2,000 × 8 = 144,000. Reading the counter here also keeps the work
  // of both loops observable.
  if (changes > kRounds * kReads * 8) fail("the status changed");
  std::printf("sync_ui_round_vs_status_read %.2f\n", ours / baseline);
  return 0;
}
