// The columns walk over a fresh tree of 1,000 folders (10 groups of 100, no desktop.ini), with a
// keep-going check that does not sleep, against a plain walk of the same tree that writes the same
// desktop.ini bytes and a JSON record of the same size with open, write and close. Median of 7 runs
// of each; prints ours divided by the baseline.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folders/orvik_folder_walks.h"
#include "app/looks/desktop_ini.h"
#include "app/looks/folder_looks.h"
#include "app/looks/saved_looks.h"
#include "bench/bench_timing.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tavlin::app::FolderLookPaths;
constexpr int kRuns = 7;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "folder_looks_bench: %s\n", what.c_str());
  std::exit(1);
}

// 1,000 folders in ten groups; the groups get the columns too (1,010 folders below the root).
fs::path make_tree(const fs::path& root) {
  for (int top = 0; top < 10; ++top)
    for (int inner = 0; inner < 100; ++inner)
      fs::create_directories(root / "tree" / ("group" + std::to_string(top)) / ("folder" + std::to_string(inner)));
  return root / "tree";
}

void write_plain(const fs::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("write " + file.string());
  ::close(fd);
}

void plain_walk(const fs::path& tree, const fs::path& records) {
  const auto ini = tavlin::app::encode_utf16_with_bom("[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n");
  const std::string ini_bytes(ini.begin(), ini.end());
  fs::create_directories(records);
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_directory()) continue;
    write_plain(entry.path() / "desktop.ini", ini_bytes);
    const tavlin::app::Saved saved{tavlin::index::path_text(entry.path()), false, 0, 16, true};
    write_plain(records / (tavlin::app::saved_look_name(entry.path()) + ".json"), tavlin::app::saved_to_json(saved));
  }
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> ours, baseline;
  for (int run = 0; run < kRuns; ++run) {
    {
      tavlin::testing::TempDir temp;
      const fs::path tree = make_tree(temp.path());
      const FolderLookPaths paths = tavlin::app::folder_look_paths(temp / "data");
      std::size_t written = 0;
      ours.push_back(tavlin::bench::seconds_to_run([&] {
        written = tavlin::app::apply_columns_under(paths, tree, false, [] { return true; }).written;
      }));
      if (written != 1010) fail("the walk wrote " + std::to_string(written) + " folders");
    }
    {
      tavlin::testing::TempDir temp;
      const fs::path tree = make_tree(temp.path());
      baseline.push_back(tavlin::bench::seconds_to_run([&] { plain_walk(tree, temp / "data" / "folder-icons"); }));
    }
  }
  std::printf("folder_looks_1k_vs_plain_writes %.2f\n", median(ours) / median(baseline));
  return 0;
}
