// File fingerprints: the SHA-256 of a file's whole content as 64 lower-case hex digits, read in
// 256 KiB chunks. Between chunks a pacer may slow the reading down (on battery, busy processor).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "base/sha256.h"
#include "base/unique_fd.h"

namespace tavlin::index {

// Asked after each non-empty chunk, in this order.
class HashPacer {
 public:
  virtual ~HashPacer() = default;
  virtual bool on_battery() = 0;
  virtual bool cpu_busy() = 0;
};

// Never slows down: for hashing that answers a person waiting on it.
class IdlePacer : public HashPacer {
 public:
  bool on_battery() override { return false; }
  bool cpu_busy() override { return false; }
};

inline constexpr std::size_t kHashChunkSize = kFileHashChunk;

// The wait after a chunk for the pacer's two answers.
std::chrono::milliseconds pacer_wait(bool on_battery, bool cpu_busy);

using SleepFor = std::function<void(std::chrono::milliseconds)>;
// Sleeps the calling thread.
void sleep_thread(std::chrono::milliseconds wait);

struct HashError {
  enum class Kind { Open, Read, NotRegularFile };
  Kind kind = Kind::Open;
  std::error_code code;
  std::string path;
  std::string text() const;
};

// The fingerprint of an open file from its current position, with the pacer's pauses between chunks.
std::expected<std::string, std::error_code> sha256_fd_paced(const UniqueFd& fd, HashPacer& pacer,
                                                            const SleepFor& sleep = sleep_thread);

// Reads the whole file and returns its fingerprint. Only regular files are read: a FIFO, device or
// socket is refused without being read, since reading one blocks or never ends.
std::expected<std::string, HashError> sha256_file(const std::filesystem::path& file, HashPacer& pacer,
                                                  const SleepFor& sleep = sleep_thread);
// As sha256_file, but a link is refused like a special file, also one swapped in after the check.
std::expected<std::string, HashError> sha256_file_no_links(const std::filesystem::path& file, HashPacer& pacer,
                                                           const SleepFor& sleep = sleep_thread);

}  // namespace tavlin::index
