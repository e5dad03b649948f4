// The Tavlin-tree report's tree over a Tavlin folder of 100,000 files in 1,000 folders, every file in
// a real index with its fingerprint and looked up as the loop does (the post left out), against a
// bare recursive lstat walk of the same tree. Prints ours divided by the baseline.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/requests/device_reports.h"
#include "app/state/app_state.h"
#include "bench/bench_timing.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
// Writes a real folder tree with a matching index row for each file, then times building the
// report tree against walking the same files. The index is filled through the state's own
// connection, the one behind the lookup that the report uses. Each side runs once untimed, and the
// timed baseline runs on both sides of ours. The sizes seen are checked before the ratio is
// printed.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tree_report_bench: %s\n", what.c_str());
  std::exit(1);
}

// file_clock may count from another epoch than Unix time, so the value is converted to the system
// clock before it is cut to whole seconds.
std::int64_t modified_unix(const fs::path& file) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(fs::last_write_time(file)).time_since_epoch())
      .count();
}

void make_tree_and_index(const fs::path& root, const tavlin::Connection& db) {
  // Without the transaction, each of the 100,000 inserts would be committed on its own.
  if (!db.execute("BEGIN")) fail("could not begin");
  const std::string sha(64, 'a');
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path dir = root / ("folder" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const fs::path path = dir / ("file" + std::to_string(file) + ".txt");
      std::FILE* out = std::fopen(path.c_str(), "wb");
      if (!out) fail("could not write " + path.string());
      std::fputs("x", out);
      // The file is closed before its time is read for the row, so the index holds the time left
      // by the final write.
      std::fclose(out);
      auto added = db.execute(
          "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status) "
          "VALUES (?1, ?2, ?3, 1, ?4, 'sent')",
          tavlin::index::path_key(path), std::to_string(folder) + "-" + std::to_string(file), sha, modified_unix(path));
      if (!added) fail("could not index: " + added.error().text());
    }
  }
  if (!db.execute("COMMIT")) fail("could not commit");
}

// Counts folders as well as files but not the root itself, so the full tree gives 101,000. If the
// root cannot be opened, the iterator equals end at once and the answer is 0, which main's check
// refuses.
std::size_t lstat_walk(const fs::path& root) {
  std::size_t seen = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) == 0) ++seen;
  }
  return seen;
}

}  // namespace

int main() {
  using namespace tavlin;
  testing::TempDir dir;
  const fs::path tavlin_folder = dir / "Tavlin";
  fs::create_directories(dir / "data");
  auto opened = index::open_index(index::index_path(dir / "data"));
  if (!opened) fail("could not open the index: " + opened.error().text());
  app::AppStateInit init;
  init.data_folder = dir / "data";
  init.index = std::move(*opened);
  auto state = std::make_shared<app::AppState>(std::move(init));
  // The lock is a temporary that lasts for the whole call, so the index stays locked during the
  // filling and is free again for the lookup.
  make_tree_and_index(tavlin_folder, *state->index.lock());

  const std::vector<service::ReportRoot> roots{{service::DeviceFolderKind::Sync, tavlin_folder}};
  const auto lookup = app::tree_fingerprint_lookup(*state);
  std::size_t sent = 0, walked = 0;
  auto ours_once = [&] {
    auto tree = service::tree_of_sync_folder(roots, lookup);
    // The first test catches an error, the second a call that succeeded but gave no tree.
    if (!tree || !*tree) fail("no tree");
    sent = (*tree)->entries.size();
  };
  auto baseline_once = [&] { walked = lstat_walk(tavlin_folder); };
  // Reads everything once, so neither timed side pays alone for a cold file cache.
  ours_once();
  baseline_once();  // both with a warm cache
  const double baseline = bench::seconds_to_run(baseline_once);
  const double ours = bench::seconds_to_run(ours_once);
  // A second baseline after ours evens out a drift in machine speed: 0.10 s before and 0.14 s
  // after count as 0.12 s.
  const double baseline_after = bench::seconds_to_run(baseline_once);
  // The report must hold exactly 3,000 entries, far fewer than the walk sees, while the walk must
  // reach at least the 100,000 files.
  if (sent != 3000 || walked < 100000) fail("unexpected tree: " + std::to_string(sent) + " " + std::to_string(walked));
  std::printf("tree_report_100k_vs_walk %.2f\n", ours / ((baseline + baseline_after) / 2));
  return 0;
}
