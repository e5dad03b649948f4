// "Add to Tavlin" of a folder of 10,000 files of 4 KiB in 100 folders, against a plain recursive
// std::filesystem::copy of the same tree. Rounds alternate, each copy into a fresh place, and the
// medians are compared. Prints ours divided by the baseline.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folders/add_to_tavlin.h"
#include "bench/bench_timing.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "add_folder_bench: %s\n", what.c_str());
  std::exit(1);
}

void make_tree(const fs::path& root) {
  const std::string bytes(4096, 'x');
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file) {
      tavlin::testing::write_file(root / ("folder" + std::to_string(folder)) / ("file" + std::to_string(file)), bytes);
    }
  }
}

double median(std::vector<double> times) {
  std::ranges::sort(times);
  return times[times.size() / 2];
}

}  // namespace

int main() {
  using namespace tavlin;
  testing::TempDir dir;
  const fs::path source = dir / "Photos";
  const fs::path tavlin_folder = dir / "Tavlin";
  make_tree(source);
  const auto places = app::protected_places({dir / "data"}, [](std::string_view) { return std::nullopt; });

  std::vector<double> ours, baseline;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(bench::seconds_to_run([&] {
      auto added = app::add_to_tavlin(source, tavlin_folder, places);
      if (!added || added->files != kFolders * kFilesPerFolder) fail(added ? "wrong count" : added.error());
    }));
    const fs::path plain = dir / "plain" / std::to_string(round);
    fs::create_directories(plain.parent_path());
    baseline.push_back(bench::seconds_to_run([&] { fs::copy(source, plain, fs::copy_options::recursive); }));
    fs::remove_all(tavlin_folder);
    fs::remove_all(plain);
  }
  std::printf("add_folder_10k_vs_plain_copy %.2f\n", median(ours) / median(baseline));
  return 0;
}
