// 500 files of 4 KiB written and closed one at a time in a watched folder: the median time from
// close() to the event leaving the watcher's next(), against a plain blocking read() loop on an
// inotify descriptor watching another folder for IN_CLOSE_WRITE. The two take turns file by file, so
// drift on a shared machine touches both alike. Prints ours divided by the baseline.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/file_watcher.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
constexpr int kFiles = 500;
const std::string kContent(4096, 'w');

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "watcher_latency_bench: %s\n", what);
  std::exit(1);
}

// Writes the file and gives the instant just before its close().
Clock::time_point write_and_close(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, kContent.data(), kContent.size()) != static_cast<ssize_t>(kContent.size()))
    fail("could not write a file");
  const auto before = Clock::now();
  ::close(fd);
  return before;
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::string numbered(int i) {
  std::string name = "f";
  name += std::to_string(i);
  return name;
}

}  // namespace

int main() {
  tavlin::testing::TempDir temp;
  const fs::path plain = temp / "baseline";
  const fs::path watched = temp / "watcher";
  fs::create_directories(plain);
  fs::create_directories(watched);

  int raw = ::inotify_init1(IN_CLOEXEC);
  if (raw < 0 || ::inotify_add_watch(raw, plain.c_str(), IN_CLOSE_WRITE) < 0) fail("no inotify");
  auto watcher = tavlin::platform::FileWatcher::create();
  if (!watcher || !(*watcher)->watch(watched)) fail("could not watch");

  alignas(inotify_event) char buffer[4096];
  std::vector<double> baseline, ours;
  for (int i = 0; i < kFiles; ++i) {
    const auto raw_start = write_and_close(plain / numbered(i));
    if (::read(raw, buffer, sizeof buffer) <= 0) fail("the plain read failed");
    baseline.push_back(micros_since(raw_start));

    const fs::path file = watched / numbered(i);
    const auto start = write_and_close(file);
    for (;;) {
      auto item = (*watcher)->next(std::chrono::seconds(5));
      if (!item || !*item) fail("the watcher gave no event");
      if ((*item)->paths.back().native() == file.native()) break;
    }
    ours.push_back(micros_since(start));
  }
  ::close(raw);
  std::printf("watcher_event_latency_vs_raw_inotify %.3f\n", median(ours) / median(baseline));
  return 0;
}
