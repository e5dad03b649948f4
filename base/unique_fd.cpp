/*
 * Wraps the POSIX file calls and turns a failure's errno into a std::error_code. Opening, reading
 * and writing start again when a signal interrupts them; sync and close report the interruption
 * like any other error.
 */
#include "base/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace tavlin {
namespace {

// Must run directly after the failing call, since a later library call may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<UniqueFd, std::error_code> UniqueFd::open(const std::filesystem::path& path, int flags,
                                                                    mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  return UniqueFd(fd);
}

std::expected<std::size_t, std::error_code> UniqueFd::read_some(std::span<std::uint8_t> buffer) const {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

// pread leaves the descriptor's own position alone, and short reads are continued. With a 10-byte
// file, offset 4 and a buffer of 8, the first pass gives 6, the next gives 0, and the result is 6.
std::expected<std::size_t, std::error_code> UniqueFd::read_at(std::uint64_t offset,
                                                                    std::span<char> buffer) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got =
        ::pread(fd_, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(last_error());
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

// Writes from the current position. After an error, bytes from earlier passes are already written,
// and the caller is not told how many.
std::expected<void, std::error_code> UniqueFd::write_all(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::unexpected(last_error());
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

std::expected<void, std::error_code> UniqueFd::sync() const {
  if (::fsync(fd_) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> UniqueFd::close() {
  // The descriptor is gone after close(2) even when it reports an error, so it is never closed twice.
  if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(last_error());
  return {};
}

std::optional<std::filesystem::path> held_path(int fd) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long target silently, so a result that fills the buffer
  // may be incomplete and counts as none; the longest path returned has 4095 bytes.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

}  // namespace tavlin
