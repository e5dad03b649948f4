/*
 * Checks that a scan killed part-way leaves an index the next scan can complete. The test forks a
 * child that runs the same scan helper, polls the index file from the parent until enough rows are
 * committed, then kills the child and scans again in its own process. The counts of files and
 * versions afterwards must show neither gaps nor doubles.
 */
#include "app/stamping/scan_recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/folders/orvik_folder_walks.h"
#include "core/index/index_db.h"
#include "testing/temp_dir.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// More than one batch of 512: observe() has the first 512 examined and finish() the remaining 388.
constexpr int kFiles = 900;

std::size_t scan(const fs::path& index_file, const fs::path& root) {
  auto db = index::open_index(index_file);
  if (!db) return 0;
  Guarded<Connection> guarded("index", std::move(*db));
  index::IdlePacer pacer;
  const Observation with{guarded, pacer, [](std::chrono::milliseconds) {}};
  ScanRecorder recorder(with, root, {}, DayClock{});
  for (const auto& file : files_under(root)) recorder.observe(file);
  return recorder.finish();
}

std::int64_t count(const fs::path& index_file, const std::string& sql) {
  auto db = Connection::open(index_file);
  if (!db) return -1;
  // A failed query and a missing value both become -1, below the smallest wanted count of 1, so
  // the polling simply goes on.
  return db->query_int64(sql).value_or(std::nullopt).value_or(-1);
}

// A child scanning in batches is killed at a different point each round; the next scan then records
// what the kill lost, and every file ends with its one version, none without its file.
TEST(ScanRecorder, AKillDuringABatchedScanLosesOnlyWhatTheNextScanRecords) {
  for (int round = 0; round < 4; ++round) {
    tavlin::testing::TempDir dir;
    const fs::path root = dir / "root";
    for (int i = 0; i < kFiles; ++i)
      tavlin::testing::write_file(root / ("f" + std::to_string(i % 9)) / (std::to_string(i) + ".txt"),
                                  "content " + std::to_string(i));
    const fs::path index_file = index::index_path(dir.path());
    // Opened before the fork, so the index file is already there when the parent starts to poll.
    ASSERT_TRUE(index::open_index(index_file));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)scan(index_file, root);
      ::_exit(0);
    }
    // Killed once the first batches are in (round 0: as soon as one is).
    const std::int64_t wanted = 1 + round * 200;
    // The four rounds wait for 1, 201, 401 and 601 committed files.
    const bool started = tavlin::testing::wait_until(
        [&] { return count(index_file, "SELECT COUNT(*) FROM files") >= wanted; }, "the child's first batches", 30s);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Asserted after the kill and the waitpid, so a timeout leaves no child running.
    ASSERT_TRUE(started);
    const std::int64_t before = count(index_file, "SELECT COUNT(*) FROM files");
    // The child is gone, so the count is final: with 512 files committed, this scan must record
    // 388.
    EXPECT_EQ(scan(index_file, root), static_cast<std::size_t>(kFiles - before));
    EXPECT_EQ(count(index_file, "SELECT COUNT(*) FROM files"), kFiles);
    EXPECT_EQ(count(index_file, "SELECT COUNT(*) FROM versions"), kFiles);
    EXPECT_EQ(count(index_file, "SELECT COUNT(*) FROM versions v WHERE NOT EXISTS "
                                "(SELECT 1 FROM files f WHERE f.device_local_file_id = v.file_id)"),
              0);
  }
}

}  // namespace
}  // namespace tavlin::app
