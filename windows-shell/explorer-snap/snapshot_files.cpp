/*
 * Gives the extensions their file access through POSIX calls: identity checks, whole reads, a
 * first-byte read and log appends. Failures come back as an empty result or false, and append_line
 * drops them.
 */
#include "windows-shell/explorer-snap/snapshot_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf8.h"
#include "platform/system/environment.h"

namespace tavlin::shell {
namespace {

// Sole owner of a descriptor: copying is barred so that it is closed exactly once. A negative
// value from a failed open may be held and is not closed.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Device and inode tell a replaced file apart, size and modification time a changed one. The time
// is in nanoseconds: 2 seconds and 5 nanoseconds give 2000000005.
FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

// An empty variable counts as unset, so no path is built from an empty folder name.
std::optional<std::string> local_app_data() {
  auto local = platform::env_var("LOCALAPPDATA");
  if (!local || local->empty()) return std::nullopt;
  return local;
}

bool file_exists(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::optional<FileContent> read_file_content(const std::filesystem::path& path, std::uint64_t limit) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat st{};
  // The open descriptor is examined rather than the path, so identity and bytes belong to the same
  // file even if the path is replaced meanwhile.
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The size is checked before the buffer is allocated; a file of exactly the limit is still read.
  if (static_cast<std::uint64_t>(st.st_size) > limit) return std::nullopt;
  FileContent content{std::string(static_cast<std::size_t>(st.st_size), '\0'), identity_of(st)};
  std::size_t done = 0;
  // A read may return fewer bytes than asked, so it repeats until the buffer is full. An
  // interrupted call is retried, and an early end, as when the file shrank, gives none instead of
  // a partial content.
  while (done < content.bytes.size()) {
    ssize_t n = ::read(file.get(), content.bytes.data() + done, content.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return content;
}

std::optional<char> read_first_byte(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  char byte = 0;
  // An empty file reads 0 bytes and gives none, just as a failed read does.
  if (::read(file.get(), &byte, 1) != 1) return std::nullopt;
  return byte;
}

void append_line(const std::filesystem::path& path, std::string_view text) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (file.get() < 0) return;
  // One write, so lines of concurrent writers never interleave; a short write is dropped like a failure.
  [[maybe_unused]] ssize_t written = ::write(file.get(), text.data(), text.size());
}

}  // namespace tavlin::shell
