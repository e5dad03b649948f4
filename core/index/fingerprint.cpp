/*
 * Computes the SHA-256 of a file while pausing between chunks as a pacer asks. Both path-based
 * functions go through hash_regular, which checks the file type before and after opening and then
 * hands the descriptor to sha256_fd_paced. That function wraps sha256_fd with a callback that
 * questions the pacer and sleeps. Failures come back as a HashError whose kind tells the stage
 * that failed.
 */
#include "core/index/fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "base/sha256.h"
#include "base/unique_fd.h"

namespace tavlin::index {
namespace {

// Takes an errno value and puts it in the generic category, so callers can compare the code with
// std::errc values.
std::unexpected<HashError> failure(HashError::Kind kind, int error, const std::filesystem::path& file) {
  return std::unexpected(HashError{kind, std::error_code(error, std::generic_category()), file.string()});
}

}  // namespace

// The two loads together cost more than their sum: 40 ms against 10 + 15. On battery with a busy
// processor, four chunks therefore wait 160 ms in total.
std::chrono::milliseconds pacer_wait(bool on_battery, bool cpu_busy) {
  using std::chrono::milliseconds;
  if (on_battery) return cpu_busy ? milliseconds(40) : milliseconds(10);
  return cpu_busy ? milliseconds(15) : milliseconds(0);
}

void sleep_thread(std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }

std::string HashError::text() const {
  switch (kind) {
    case Kind::Open:
      return "cannot open " + path + ": " + code.message();
    case Kind::Read:
      return "cannot read " + path + ": " + code.message();
    // The code is left out of this text because hash_regular fills in EINVAL itself; no system
    // call reported it.
    case Kind::NotRegularFile:
      return path + " is not a regular file";
  }
  return path + ": " + code.message();
}

namespace {

std::expected<std::string, HashError> hash_regular(const std::filesystem::path& file, HashPacer& pacer,
                                                   const SleepFor& sleep, bool follow_links) {
  // Opening a FIFO for reading waits for a writer, so special files are turned away before open.
  struct stat info {};
  // lstat looks at the link itself, which is not a regular file, so the no-links form refuses it
  // here.
  const int found = follow_links ? ::stat(file.c_str(), &info) : ::lstat(file.c_str(), &info);
  if (found != 0) return failure(HashError::Kind::Open, errno, file);
  if (!S_ISREG(info.st_mode)) return failure(HashError::Kind::NotRegularFile, EINVAL, file);

  // Non-blocking, so that a FIFO swapped in after the check cannot hang the open either.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  auto opened = UniqueFd::open(file, flags);
  // A link swapped in after the check fails at O_NOFOLLOW and is reported as Open, not as
  // NotRegularFile.
  if (!opened) return failure(HashError::Kind::Open, opened.error().value(), file);
  const UniqueFd& fd = *opened;
  // The path may name something else by now, so the type is checked again on the descriptor that
  // will be read.
  if (::fstat(fd.get(), &info) != 0) return failure(HashError::Kind::Open, errno, file);
  if (!S_ISREG(info.st_mode)) return failure(HashError::Kind::NotRegularFile, EINVAL, file);
  // The flag was needed just for the open. A failure to clear it is ignored and the reading goes
  // ahead.
  if (int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

  auto digest = sha256_fd_paced(fd, pacer, sleep);
  if (!digest) return failure(HashError::Kind::Read, digest.error().value(), file);
  return *digest;
}

}  // namespace

std::expected<std::string, std::error_code> sha256_fd_paced(const UniqueFd& fd, HashPacer& pacer,
                                                            const SleepFor& sleep) {
  return sha256_fd(fd, [&] {
    // Both questions are asked before deciding, so the pacer sees the same order each time. A zero
    // wait skips the sleep call altogether.
    const bool battery = pacer.on_battery();
    const bool busy = pacer.cpu_busy();
    if (auto wait = pacer_wait(battery, busy); wait.count() > 0) sleep(wait);
  });
}

std::expected<std::string, HashError> sha256_file(const std::filesystem::path& file, HashPacer& pacer,
                                                  const SleepFor& sleep) {
  return hash_regular(file, pacer, sleep, true);
}

std::expected<std::string, HashError> sha256_file_no_links(const std::filesystem::path& file, HashPacer& pacer,
                                                           const SleepFor& sleep) {
  return hash_regular(file, pacer, sleep, false);
}

}  // namespace tavlin::index
