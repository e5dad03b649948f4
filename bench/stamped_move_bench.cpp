// Moving 10,000 proven files of an Orvik Folder (100 sub-folders) into a new Tavlin folder with
// move_stamped_files, against a plain rename(2) of each file plus one UPDATE of its row, all in one
// transaction. Both run as under the index lock: one connection, nothing else using it.
#include <cstdio>
#include <string>
#include <vector>

#include "app/windows/stamped_move.h"
#include "base/sqlite.h"
#include "bench/bench_timing.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tavlin::Connection;
namespace index = tavlin::index;

// Each round builds two separate setups, one for each side, because a move uses up the files it
// works on. ours times a single call of move_stamped_files, and baseline times a loop of renames
// and row updates over the same layout. Building the files, the rows and the baseline's target
// folders is left out of both times. The best round of each side goes into the ratio.
constexpr int kFiles = 10000;
constexpr int kFolders = 100;
constexpr int kRounds = 3;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "stamped_move_bench: %s\n", what.c_str());
  std::exit(1);
}

// Unwraps a result or ends the program with its error text. The value is moved out, so move-only
// types pass through, and a void result has nothing to return.
template <class T, class E>
T must(std::expected<T, E> result) {
  if (!result) fail(result.error().text());
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// files[i] belongs to the row whose id is "id-" plus i, and baseline lines its targets up by the
// same position.
struct Setup {
  Connection db;
  fs::path orvik;
  fs::path tavlin;
  std::vector<fs::path> files;
};

// A fresh index with the Orvik Folder, its files on disk and their proven rows.
Setup make_setup(const fs::path& folder) {
  // The folder has to exist before the index is opened inside it.
  fs::create_directories(folder);
  Setup s{must(index::open_index(index::index_path(folder))), folder / "Old" / "Projects", folder / "Tavlin", {}};
  // move_stamped_files is passed only the connection and the new folder, so the old folder has to
  // be on record in the index.
  must(index::add_orvik_folder(s.db, s.orvik));
  for (int i = 0; i < kFiles; ++i) {
    // File 205, for example, becomes "Folder 5/Photo_205.JPG", which puts 100 files in each
    // folder.
    const fs::path file = s.orvik / ("Folder " + std::to_string(i % kFolders)) / ("Photo_" + std::to_string(i) + ".JPG");
    tavlin::testing::write_file(file, "photo " + std::to_string(i));
    s.files.push_back(file);
  }
  must(tavlin::in_transaction(s.db, [&]() -> tavlin::SqlResult<void> {
    for (int i = 0; i < kFiles; ++i) {
      const auto& file = s.files[static_cast<std::size_t>(i)];
      // Each row stores the path twice, once as the key for lookups and once as the text to show.
      auto added = s.db.execute(
          "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, display_path)"
          " VALUES (?1, ?2, 'sha', 10, ?3, 'proven', ?4)",
          index::path_key(file), "id-" + std::to_string(i), 1700000000 + i, index::path_text(file));
      if (!added) return std::unexpected(added.error());
    }
    return {};
  }));
  return s;
}

double ours(const fs::path& folder) {
  Setup s = make_setup(folder);
  std::size_t moved = 0;
  const double seconds = tavlin::bench::seconds_to_run([&] { moved = tavlin::app::move_stamped_files(s.db, s.tavlin).moved; });
  // Checked after the clock has stopped; a partial move would otherwise look fast.
  if (moved != static_cast<std::size_t>(kFiles)) fail("moved " + std::to_string(moved) + " files");
  return seconds;
}

double baseline(const fs::path& folder) {
  Setup s = make_setup(folder);
  std::vector<fs::path> targets;
  for (const auto& file : s.files) {
    // Keeps the last folder and the file name: "Folder 5/Photo_205.JPG" lands under Projects in
    // the new folder.
    targets.push_back(s.tavlin / "Projects" / file.parent_path().filename() / file.filename());
  }
  // rename does not create missing folders, so they are made first, outside the measured time.
  for (int i = 0; i < kFolders; ++i) fs::create_directories(s.tavlin / "Projects" / ("Folder " + std::to_string(i)));
  return tavlin::bench::seconds_to_run([&] {
    must(tavlin::in_transaction(s.db, [&]() -> tavlin::SqlResult<void> {
      auto update = s.db.prepare("UPDATE files SET path = ?1, display_path = ?2 WHERE path = ?3");
      if (!update) return std::unexpected(update.error());
      for (std::size_t i = 0; i < s.files.size(); ++i) {
        if (std::rename(s.files[i].c_str(), targets[i].c_str()) != 0) fail("rename failed");
        // The old key finds the row, so it must be built by the same path_key call that make_setup
        // used for the insert.
        if (auto b = update->bind(index::path_key(targets[i]), index::path_text(targets[i]), index::path_key(s.files[i]));
            !b) {
          return b;
        }
        if (auto r = update->run(); !r) return r;
        // Without the reset SQLite would refuse the next round's bindings.
        if (auto r = update->reset(); !r) return r;
      }
      return {};
    }));
  });
}

}  // namespace

int main() {
  tavlin::testing::TempDir dir;
  // Resolves symbolic links in the temporary path, so the paths stored in the index are the real
  // ones.
  const fs::path root = fs::canonical(dir.path());
  double best_ours = 1e300;
  double best_baseline = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    // A folder name of its own for each side and round keeps a run from meeting files that an
    // earlier one moved.
    best_ours = std::min(best_ours, ours(root / ("ours-" + n)));
    best_baseline = std::min(best_baseline, baseline(root / ("plain-" + n)));
  }
  std::printf("move_stamped_10k_vs_rename_update %.2f\n", best_ours / best_baseline);
  return 0;
}
