#include "app/plain_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

namespace tavlin::app {

namespace {

constexpr std::array<int, 6> kWaitsMs = {25, 50, 100, 200, 400, 800};

bool worth_retrying(int error) { return error == EBUSY || error == ENOTEMPTY; }

}  // namespace

void clear_file_attributes(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add |
                                                                              std::filesystem::perm_options::nofollow,
                               ignored);
}

RemovalSteps real_removal_steps() {
  return {
      [](const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; },
      [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
  };
}

void remove_plain_file(const std::filesystem::path& path, const RemovalSteps& steps) {
  struct stat meta {};
  if (::lstat(path.c_str(), &meta) != 0) return;
  if (S_ISDIR(meta.st_mode) || S_ISLNK(meta.st_mode)) return;
  clear_file_attributes(path);
  for (int wait : kWaitsMs) {
    const int error = steps.unlink(path);
    if (error == 0 || !worth_retrying(error)) return;
    steps.sleep(std::chrono::milliseconds(wait));
  }
  (void)steps.unlink(path);
}

}  // namespace tavlin::app
