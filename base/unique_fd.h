// One owner of a file descriptor: closed exactly once, when the owner goes or on close(), moved but
// never copied; opened close-on-exec, read at an offset, written whole and flushed. Failures are
// the system's error codes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace tavlin {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  // open(2) with O_CLOEXEC added to the flags.
  static std::expected<UniqueFd, std::error_code> open(const std::filesystem::path& path, int flags,
                                                       mode_t mode = 0644);

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() { return std::exchange(fd_, -1); }

  // Some bytes from the current position into the buffer; 0 at the end of the file.
  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) const;
  // Fills the buffer from the offset; fewer bytes only when the file ends first.
  std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<char> buffer) const;
  std::expected<void, std::error_code> write_all(std::string_view bytes) const;
  std::expected<void, std::error_code> sync() const;
  // Closes now, so that a failing close is seen; afterwards the owner holds nothing.
  std::expected<void, std::error_code> close();

 private:
  int fd_ = -1;
};

// The path the kernel holds for an open descriptor, so that a folder swapped for a link between
// resolving a path and opening it is seen; none where /proc cannot tell.
std::optional<std::filesystem::path> held_path(int fd);

}  // namespace tavlin
