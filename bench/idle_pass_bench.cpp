// A sync pass over a Tavlin folder of 10,000 unchanged, already synced files, the web being the
// loopback fake, against a plain recursive walk that lstats every entry of the same tree.
// Prints the ratio of the two times (best of several rounds each).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/sha256.h"
#include "bench/bench_timing.h"
#include "core/service/service_client.h"
#include "core/sync/sync_pass.h"
#include "core/sync/web_remote.h"
#include "testing/fake_service/fake_service.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tavlin;

constexpr int kTop = 10;
constexpr int kSub = 10;
constexpr int kPerFolder = 100;
constexpr int kRounds = 15;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "idle_pass_bench: %s\n", what.c_str());
  std::exit(1);
}

// The files, and their entries as a finished sync leaves them.
void build_tree(const fs::path& root, sync::SyncStore& store) {
  if (!store.db.exec("BEGIN")) fail("begin");
  for (int t = 0; t < kTop; ++t) {
    for (int s = 0; s < kSub; ++s) {
      const std::string folder = "Room " + std::to_string(t) + "/Folder " + std::to_string(s);
      fs::create_directories(root / folder);
      for (int f = 0; f < kPerFolder; ++f) {
        const std::string rel = folder + "/file-" + std::to_string(f) + ".txt";
        const std::string content = "content of " + rel;
        testing::write_file(root / rel, content);
        struct stat st {};
        if (::lstat((root / rel).c_str(), &st) != 0) fail("stat");
        auto written = sync::entry_replace(store, {rel, "file-" + rel, 1, sha256_hex(std::string_view(content)),
                                                   static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec});
        if (!written) fail(written.error().text());
      }
    }
  }
  if (!store.db.exec("COMMIT")) fail("commit");
}

std::uint64_t lstat_walk(const std::string& folder) {
  std::uint64_t seen = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    ++seen;
    if (S_ISDIR(st.st_mode)) seen += lstat_walk(path);
  }
  closedir(dir);
  return seen;
}

}  // namespace

int main() {
  testing::TempDir dir;
  const fs::path root = dir / "Tavlin";
  auto store = sync::open_sync_db(dir / "sync.sqlite3");
  if (!store) fail(store.error().text());
  build_tree(root, *store);

  testing::FakeService fake;
  testing::FakeSyncWeb web(fake);
  auto remote = sync::web_remote_new(service::build_http_client(fake.base_url()),
                                     [] { return std::optional<std::string>("bench-credential"); });
  sync::SyncConfig config;
  config.root = root;
  config.status_dir = dir / "data";
  auto engine = sync::engine_new(config, std::move(*store), std::move(remote), [] { return now_unix(); });

  sync::sync_pass(engine);  // warm the caches and the connection
  if (!std::holds_alternative<sync::UpToDate>(sync::status_snapshot(*engine.board).state)) fail("not up to date");
  if (sync::entries_count(engine.store).value_or(0) != kTop * kSub * kPerFolder) fail("entries lost");

  // Side by side, round by round, so both meet the same load; the best round of each counts.
  std::uint64_t seen = 0;
  double ours = 1e9;
  double baseline = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    ours = std::min(ours, tavlin::bench::seconds_to_run([&] { sync::sync_pass(engine); }));
    baseline = std::min(baseline, tavlin::bench::seconds_to_run([&] { seen = lstat_walk(root.string()); }));
  }
  if (seen != static_cast<std::uint64_t>(kTop + kTop * kSub + kTop * kSub * kPerFolder)) fail("walk saw too little");
  std::printf("idle_pass_10k_vs_lstat_walk %.2f\n", ours / baseline);
  return 0;
}
