// snapshot_entries over an index of 100,000 files against a plain read of every file's path and
// fingerprint. Prints: snapshot_rows_100k_vs_scan RATIO (our time / baseline time).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "core/index/index_db.h"
#include "core/index/snapshot_rows.h"
#include "testing/temp_dir.h"

namespace {

// Fills a fresh index in a temporary folder, then times two readers over the same connection. main
// runs the plain scan and snapshot_entries in turn for five rounds and keeps the lowest time of
// each side, so one slow round does not decide the ratio. Both timed bodies check the row count,
// so a short read throws instead of yielding a ratio.
constexpr int kFiles = 100'000;

void fill(const tavlin::Connection& db) {
  auto filled = tavlin::in_transaction(db, [&]() -> tavlin::SqlResult<bool> {
    auto file = db.prepare(
        "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, display_path)"
        " VALUES (?1, ?2, ?3, 1000, 1700000000, ?4, ?5)");
    auto version = db.prepare(
        "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, submitted_unix,"
        " record_id, proven_on) VALUES (?1, ?1, ?2, 1000, 1700000000, 1700000000, ?3, 1700000100, ?4, ?5)");
    // If the first statement was prepared, the error must belong to the second one.
    if (!file || !version) return std::unexpected(file ? version.error() : file.error());
    for (int i = 0; i < kFiles; ++i) {
      const std::string n = std::to_string(i);
      // Pads the number to 12 digits: i = 42 gives ten zeros and then 42. The min keeps the
      // unsigned subtraction from wrapping if n were ever longer than 12.
      const std::string id = "00000000-0000-4000-8000-" + std::string(12 - std::min<std::size_t>(12, n.size()), '0') + n;
      const std::string sha = std::string(64 - n.size(), 'a') + n;
      // Multiples of three stay pending, so 33,334 files are pending and 66,666 are proven; the
      // pending ones carry no record or day.
      const bool proven = i % 3 != 0;
      const std::string status = proven ? "proven" : "pending";
      const std::string key = "/home/user/pictures/folder-" + std::to_string(i / 1000) + "/img_" + n + ".jpg";
      std::optional<std::string> record, day;
      if (proven) {
        record = "rec-" + n;
        day = "2026-05-10";
      }
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so both
      // are reset before they are bound again.
      file->reset();
      version->reset();
      if (auto r = file->bind(key, id, sha, status, key); !r) return std::unexpected(r.error());
      if (auto r = file->run(); !r) return std::unexpected(r.error());
      // The id goes into both version_id and file_id, which gives each file exactly one version.
      if (auto r = version->bind(id, sha, status, record, day); !r) return std::unexpected(r.error());
      if (auto r = version->run(); !r) return std::unexpected(r.error());
    }
    return true;
  });
  if (!filled) throw std::runtime_error("cannot fill the index: " + filled.error().text());
}

std::size_t plain_scan(const tavlin::Connection& db) {
  auto stmt = db.query("SELECT path, sha256 FROM files");
  if (!stmt) throw std::runtime_error(stmt.error().text());
  // The strings are copied out and kept, so the baseline pays for building its rows and not just
  // for stepping.
  std::vector<std::pair<std::string, std::string>> rows;
  for (;;) {
    auto row = stmt->step();
    // Two levels of result: an empty outer one is an error, while a false inner one marks the end
    // of the rows.
    if (!row) throw std::runtime_error(row.error().text());
    if (!*row) break;
    rows.emplace_back(stmt->text(0), stmt->text(1));
  }
  return rows.size();
}

}  // namespace

int main() {
  tavlin::testing::TempDir dir;
  auto db = tavlin::index::open_index(tavlin::index::index_path(dir.path()));
  if (!db) throw std::runtime_error(db.error().text());
  fill(*db);

  double ours = 1e9, baseline = 1e9;
  for (int round = 0; round < 5; ++round) {
    baseline = std::min(baseline, tavlin::bench::seconds_to_run([&] {
      if (plain_scan(*db) != kFiles) throw std::runtime_error("baseline missed rows");
    }));
    ours = std::min(ours, tavlin::bench::seconds_to_run([&] {
      auto rows = tavlin::index::snapshot_entries(*db);
      if (!rows || rows->entries.size() != kFiles) throw std::runtime_error("snapshot missed rows");
    }));
  }
  std::printf("snapshot_rows_100k_vs_scan %.3f\n", ours / baseline);
  return 0;
}
