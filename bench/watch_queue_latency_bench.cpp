// 200 files of 4 KiB written one at a time while the watch loop runs: the median time from close() to
// the pending version seen by a second index connection polling every 0.2 ms, against a plain inotify
// reader that hashes the file and inserts one row into a bare SQLite table, polled the same way.
// Prints ours divided by the baseline.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/stamping/watch_loop.h"
#include "base/sqlite.h"
#include "bench/watch_loop_bench.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavlin::Connection;
constexpr int kFiles = 200;
constexpr auto kPollEvery = std::chrono::microseconds(200);

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "watch_queue_latency_bench: %s\n", what.c_str());
  std::exit(1);
}

Clock::time_point write_and_close(const fs::path& file, int i) {
  std::string content(4096, 'q');
  std::snprintf(content.data(), 16, "%d", i);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    fail("could not write a file");
  const auto before = Clock::now();
  ::close(fd);
  return before;
}

double wait_for_row(const Connection& db, std::string_view sql, const std::string& key, Clock::time_point start) {
  const auto deadline = start + std::chrono::seconds(10);
  for (;;) {
    auto count = db.query_int64(sql, key);
    if (count && *count && **count > 0) return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (Clock::now() > deadline) fail("no row within 10 s");
    std::this_thread::sleep_for(kPollEvery);
  }
}

// Built in two steps: "f" + std::to_string trips a false -Wrestrict in GCC 12's optimiser.
fs::path numbered(const fs::path& folder, int i) {
  std::string name = "f";
  name += std::to_string(i);
  return folder / name;
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::string hash_file(const fs::path& file) {
  unsigned char buffer[8192];
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  const int fd = ::open(file.c_str(), O_RDONLY);
  for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) EVP_DigestUpdate(ctx, buffer, got);
  if (fd >= 0) ::close(fd);
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  return std::string(reinterpret_cast<char*>(digest), length);
}

// The plain reader: IN_CLOSE_WRITE, hash, one INSERT.
std::vector<double> baseline(const fs::path& folder, const fs::path& db_file) {
  auto writer = Connection::open_wal(db_file);
  if (!writer || !writer->exec("CREATE TABLE seen (path TEXT PRIMARY KEY, sha256 BLOB)")) fail("no baseline table");
  auto reader = Connection::open_wal(db_file);
  const int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE) < 0) fail("no inotify");
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; !stop && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        const fs::path file = folder / event->name;
        (void)writer->execute("INSERT OR REPLACE INTO seen (path, sha256) VALUES (?1, ?2)", file.string(), hash_file(file));
        at += sizeof(inotify_event) + event->len;
      }
    }
  });
  std::vector<double> times;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = numbered(folder, i);
    const auto start = write_and_close(file, i);
    times.push_back(wait_for_row(*reader, "SELECT COUNT(*) FROM seen WHERE path = ?1", file.string(), start));
  }
  stop = true;
  write_and_close(folder / "last", -1);  // wakes the reader's read()
  worker.join();
  ::close(fd);
  return times;
}

std::vector<double> ours(const fs::path& folder, const fs::path& data) {
  auto db = tavlin::index::open_index(tavlin::index::index_path(data));
  if (!db || !tavlin::index::add_orvik_folder(*db, folder)) fail("no index");
  auto loop = tavlin::app::WatchLoop::start(tavlin::bench::quiet_watch_context(data, std::move(*db)));
  if (!loop) fail(loop.error());
  auto reader = Connection::open_wal(tavlin::index::index_path(data));
  if (!reader) fail("no second connection");
  std::atomic<bool> stop{false};
  std::thread runner([&] {
    while (!stop) (*loop)->cycle();
  });
  std::vector<double> times;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = numbered(folder, i);
    const auto start = write_and_close(file, i);
    times.push_back(wait_for_row(*reader,
                                 "SELECT COUNT(*) FROM versions v JOIN files f ON f.device_local_file_id = v.file_id "
                                 "WHERE f.path = ?1 AND v.status = 'pending'",
                                 tavlin::index::path_key(file), start));
  }
  stop = true;
  runner.join();
  return times;
}

}  // namespace

int main() {
  tavlin::testing::TempDir temp;
  fs::create_directories(temp / "plain");
  fs::create_directories(temp / "watched");
  fs::create_directories(temp / "data");
  const double plain = median(baseline(temp / "plain", temp / "plain.sqlite3"));
  const double loop = median(ours(temp / "watched", temp / "data"));
  std::printf("watch_to_queue_latency_vs_raw %.2f\n", loop / plain);
  return 0;
}
