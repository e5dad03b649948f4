// The extensions' snapshot reader on a snapshot of 100,000 files. Prints:
//   snapshot_lookup_100k_vs_binary_search RATIO: lookup_snapshot_entry on a fresh cache (half the keys
//     present, half absent) against std::lower_bound over a sorted vector of the same keys;
//   snapshot_load_100k_vs_raw_read RATIO: reading and parsing the file against a plain read of it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/temp_dir.h"
#include "windows-shell/explorer-snap/snapshot_files.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"
#include "windows-shell/explorer-snap/snapshot_writer.h"

namespace {

using namespace tavlin::shell;
constexpr int kFiles = 100'000;

// Files go round the 100 folders in turn, 1,000 to each: number 205 is file 205.pdf in folder 5.
std::string key_of(int i) { return "c:/users/ann/tavlin/folder " + std::to_string(i % 100) + "/file " + std::to_string(i) + ".pdf"; }

std::vector<SnapshotEntry> entries() {
  std::vector<SnapshotEntry> out;
  for (int i = 0; i < kFiles; ++i) {
    // Every third file, starting with 0, is pending; file 4 is proven, with a hash of 64 times 'e'
    // and the number "5".
    out.push_back({key_of(i), i % 3 ? "proven" : "pending", "", std::string(64, 'a' + i % 6), "rec-" + std::to_string(i),
                   "2024-03-05T14:07:09Z", std::to_string(i % 9 + 1), ""});
  }
  return out;
}

std::string raw_read(const std::filesystem::path& file) {
  std::string bytes(std::filesystem::file_size(file), '\0');
  int fd = ::open(file.c_str(), O_RDONLY);
  std::size_t done = 0;
  // `read` may return fewer bytes than asked, so it is repeated from where it stopped; end of file
  // or an error ends the loop and leaves the rest zero.
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

int main() {
  tavlin::testing::TempDir temp;
  auto index = temp / "local-index.sqlite3";
  if (!write_explorer_snapshot(index, entries(), {}, true)) return 1;
  std::vector<std::string> keys;
  for (int i = 0; i < kFiles; ++i) keys.push_back(key_of(i));
  // Text order differs from number order ("folder 10" sorts before "folder 2"), so the search
  // needs a sorted copy while `keys` stays indexed by file number.
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> probes;
  // 7919 shares no factor with 100,000, so the present probes hit each even-numbered file once in
  // scattered order: i = 2 gives 15838. The largest product, 99,998 * 7919, still fits a 32-bit
  // int. The added "x" makes a key no file has, since all end in .pdf.
  for (int i = 0; i < kFiles; i += 2) {
    probes.push_back(keys[static_cast<std::size_t>(i * 7919 % kFiles)]);
    probes.push_back(keys[static_cast<std::size_t>(i)] + "x");
  }
  const std::string index_text = index.string();
  lookup_snapshot_entry(index_text, probes[0], true, true);  // fills the cache

  double ours = 1e9, baseline = 1e9;
  std::size_t found = 0;
  for (int round = 0; round < 5; ++round) {
    baseline = std::min(baseline, tavlin::bench::seconds_to_run([&] {
      for (const auto& p : probes) {
        auto at = std::lower_bound(sorted.begin(), sorted.end(), p);
        // For an absent probe `lower_bound` gives the next greater key or the end, so both are
        // checked.
        found += at != sorted.end() && *at == p;
      }
    }));
    ours = std::min(ours, tavlin::bench::seconds_to_run([&] {
      for (const auto& p : probes) found += lookup_snapshot_entry(index_text, p, true, true).has_value();
    }));
  }
  std::printf("snapshot_lookup_100k_vs_binary_search %.3f\n", ours / baseline);

  auto file = temp / snapshot_file_name(*read_snapshot_slot(temp.path()));
  double load = 1e9, raw = 1e9;
  for (int round = 0; round < 5; ++round) {
    raw = std::min(raw, tavlin::bench::seconds_to_run([&] { found += raw_read(file).size(); }));
    load = std::min(load, tavlin::bench::seconds_to_run([&] {
      auto content = read_file_content(file, kMaxSnapshotBytes);
      found += content && parse_snapshot(std::move(content->bytes)) ? 1 : 0;
    }));
  }
  std::printf("snapshot_load_100k_vs_raw_read %.3f\n", load / raw);
  // A total of zero becomes exit status 1; using the total also keeps the timed results from being
  // dropped as unused.
  return found == 0;
}
