// Recording 10,000 new scanned files one by one, as the watcher does, against the same rows written
// by one prepared statement per table in one transaction; and the time per file of recording 20,000
// new files against that of 10,000, which stays near 1 unless recording slows with every known file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "base/sha256.h"
#include "core/index/file_records.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tavlin::Connection;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr int kMoreFiles = 20000;
constexpr int kRounds = 3;

struct Scanned {
  fs::path path;
  std::string sha256;
  std::int64_t size;
  std::int64_t modified_unix;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "index_upsert_bench: %s\n", what.c_str());
  std::exit(1);
}

// Callers pass a folder name not used before, so no rows of an earlier round are there.
Connection fresh_index(const fs::path& folder) {
  fs::create_directories(folder);
  auto db = tavlin::index::open_index(tavlin::index::index_path(folder));
  if (!db) fail(db.error().text());
  return std::move(*db);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times one upsert call per file, with no transaction opened around them here, so whatever each
// call looks up or commits is part of the figure. Opening the index and copying the first `count`
// files happen before the clock starts.
double record_one_by_one(const fs::path& folder, const std::vector<Scanned>& all, std::size_t count) {
  Connection db = fresh_index(folder);
  const std::vector<Scanned> files(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
  auto start = Clock::now();
  for (const auto& f : files) {
    auto id = tavlin::index::upsert_scanned_file(db, f.path, f.sha256, f.size, f.modified_unix, std::nullopt,
                                                 std::nullopt);
    if (!id) fail(id.error().text());
  }
  return seconds_since(start);
}

// The baseline: keys, display texts and ids are made before the clock starts, which leaves
// preparing two statements, the inserts and the transaction itself as the timed work.
double bulk_insert(const fs::path& folder, const std::vector<Scanned>& files) {
  Connection db = fresh_index(folder);
  struct Row {
    std::string key, display, id;
  };
  std::vector<Row> rows;
  rows.reserve(files.size());
  for (const auto& f : files) {
    rows.push_back({tavlin::index::path_key(f.path), tavlin::index::path_text(f.path), tavlin::uuid_v4()});
  }
  std::int64_t seen = tavlin::now_unix();
  auto start = Clock::now();
  auto done = tavlin::in_transaction(db, [&]() -> tavlin::SqlResult<void> {
    auto file_insert = db.prepare(
        "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, display_path) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6)");
    if (!file_insert) return std::unexpected(file_insert.error());
    // `?1` fills both version_id and file_id, and is the same id stored as device_local_file_id
    // above, so five bound values and the fixed status serve seven columns.
    auto version_insert = db.prepare(
        "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status) "
        "VALUES (?1, ?1, ?2, ?3, ?4, ?5, 'pending')");
    if (!version_insert) return std::unexpected(version_insert.error());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& f = files[i];
      const auto& r = rows[i];
      // An error returned from here ends the loop at once and reaches `fail` through `done`, so a
      // partial insert never yields a time.
      if (auto b = file_insert->bind(r.key, r.id, f.sha256, f.size, f.modified_unix, r.display); !b) return b;
      if (auto s = file_insert->run(); !s) return s;
      // SQLite refuses new bindings on a statement that has been stepped until it is reset, so the
      // next file depends on this.
      if (auto s = file_insert->reset(); !s) return s;
      if (auto b = version_insert->bind(r.id, f.sha256, f.size, f.modified_unix, seen); !b) return b;
      if (auto s = version_insert->run(); !s) return s;
      if (auto s = version_insert->reset(); !s) return s;
    }
    return {};
  });
  if (!done) fail(done.error().text());
  return seconds_since(start);
}

}  // namespace

int main() {
  tavlin::testing::TempDir dir;
  // `canonical` needs an existing path, so it resolves the temp folder and Watched is appended
  // afterwards.
  fs::path watched = fs::canonical(dir.path()) / "Watched";
  std::vector<Scanned> files;
  files.reserve(kMoreFiles);
  for (int i = 0; i < kMoreFiles; ++i) {
    std::string content = "file " + std::to_string(i);
    // A hundred files go to a folder: file 12345 is Folder 123/Photo_12345.JPG.
    fs::path path = watched / ("Folder " + std::to_string(i / 100)) / ("Photo_" + std::to_string(i) + ".JPG");
    tavlin::testing::write_file(path, content);
    // The modified time is made up, one second later for each file, and is not read from the disk.
    files.push_back({path, tavlin::sha256_hex(content), static_cast<std::int64_t>(content.size()), 1700000000 + i});
  }

  const std::vector<Scanned> first(files.begin(), files.begin() + kFiles);
  double ours = 1e300;
  double baseline = 1e300;
  double more = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    ours = std::min(ours, record_one_by_one(dir / ("ours-" + n), files, kFiles));
    baseline = std::min(baseline, bulk_insert(dir / ("bulk-" + n), first));
    more = std::min(more, record_one_by_one(dir / ("more-" + n), files, kMoreFiles));
  }
  std::printf("index_upsert_10k_vs_bulk_insert %.1f\n", ours / baseline);
  // Times are divided by their file counts first: 2 s for 10,000 and 4 s for 20,000 give 1.00,
  // while 8 s for 20,000 would give 2.00.
  std::printf("index_upsert_per_file_20k_vs_10k %.2f\n", (more / kMoreFiles) / (ours / kFiles));
  return 0;
}
