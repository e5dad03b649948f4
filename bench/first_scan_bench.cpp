// The first scan of a watched folder: the watch loop's start-up over 10,000 new 64 KiB files in 100
// subfolders into a fresh index, the pacer answering idle, against a bare recursive walk that reads
// each file in 256 KiB chunks into SHA-256. Prints ours divided by the baseline.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/stamping/watch_loop.h"
#include "bench/bench_timing.h"
#include "bench/watch_loop_bench.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
// The whole tree is 10,000 * 65,536 bytes, which is 625 MiB.
constexpr std::size_t kFileBytes = 64 * 1024;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "first_scan_bench: %s\n", what.c_str());
  std::exit(1);
}

void make_tree(const fs::path& root) {
  // One buffer serves all files, and only its start changes: file 7 of folder 12 begins with 12/7
  // and a zero byte. The rest stays as it was, so the size is the same for each.
  std::string content(kFileBytes, 'x');
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path dir = root / ("folder" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      // Distinct content, so that no file takes over another's identity.
      std::snprintf(content.data(), 32, "%d/%d", folder, file);
      const int fd = ::open((dir / ("file" + std::to_string(file) + ".bin")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A short write counts as a failure too, as the baseline and the scan must meet files of
      // full size.
      if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        fail("could not write a file");
      ::close(fd);
    }
  }
}

void walk_and_hash(const fs::path& root) {
  // Four times a file's size, so a file normally takes one read for its content and a second that
  // returns zero.
  std::vector<unsigned char> buffer(262'144);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) fail("could not open a file");
    // Starts a new digest on the shared context, which spares an allocation per file.
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) EVP_DigestUpdate(ctx, buffer.data(), got);
    EVP_DigestFinal_ex(ctx, digest, &length);
    ::close(fd);
  }
  EVP_MD_CTX_free(ctx);
}

// Needs a data folder without an earlier index, or the files would not be new to the scan.
// Creating the index and adding the folder stay outside the timed part.
double first_scan(const fs::path& data, const fs::path& root) {
  fs::create_directories(data);
  auto db = tavlin::index::open_index(tavlin::index::index_path(data));
  if (!db) fail(db.error().text());
  if (!tavlin::index::add_watched_folder(*db, root, "bench", "kbench")) fail("could not add the folder");
  auto context = tavlin::bench::quiet_watch_context(data, std::move(*db));
  // Kept before the context is moved into the loop, because the count below needs the index.
  auto state = context.state;
  // Declared outside the timed work, so the loop outlives the count and its shutdown is not
  // measured.
  std::unique_ptr<tavlin::app::WatchLoop> loop;
  const double seconds = tavlin::bench::seconds_to_run([&] {
    auto started = tavlin::app::WatchLoop::start(std::move(context));
    if (!started) fail(started.error());
    loop = std::move(*started);
  });
  // Read as soon as start returns, so the time stands only if start-up has recorded all 10,000
  // files by then.
  const auto files = state->index.lock()->query_int64("SELECT COUNT(*) FROM files");
  // Three cases in order: the query failed, it gave no value, or the count is wrong.
  if (!files || !*files || **files != kFolders * kFilesPerFolder) fail("the scan did not record every file");
  return seconds;
}

}  // namespace

int main() {
  tavlin::testing::TempDir temp;
  const fs::path root = temp / "watched";
  make_tree(root);
  walk_and_hash(root);  // both read from a warm cache
  const double baseline = tavlin::bench::seconds_to_run([&] { walk_and_hash(root); });
  const double ours = first_scan(temp / "data", root);
  const double baseline_after = tavlin::bench::seconds_to_run([&] { walk_and_hash(root); });
  // The scan runs once, between two walks, and their mean evens out a steady drift in the
  // machine's speed. Walks of 2.0 s and 2.4 s around a scan of 3.3 s print 1.50.
  std::printf("first_scan_10k_vs_walk_sha256 %.2f\n", ours / ((baseline + baseline_after) / 2));
  return 0;
}
