#include "windows-shell/explorer-snap/snapshot_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/guarded.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;

std::string errno_text(const char* what, const fs::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Writes the bytes to a temporary name beside the file, flushes them, then renames over the file.
std::expected<void, std::string> replace_file(const fs::path& path, std::string_view bytes) {
  fs::path temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text("could not create", temp));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string error = errno_text("could not write", temp);
      ::close(fd);
      return std::unexpected(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    std::string error = errno_text("could not flush", temp);
    ::close(fd);
    return std::unexpected(error);
  }
  if (::close(fd) != 0) return std::unexpected(errno_text("could not close", temp));
  if (::rename(temp.c_str(), path.c_str()) != 0) return std::unexpected(errno_text("could not rename", temp));
  return {};
}

Guarded<std::uint64_t> publishes("explorer snapshot publish");

}  // namespace

std::expected<void, std::string> write_explorer_snapshot(const fs::path& index_path, std::vector<SnapshotEntry> entries,
                                                         std::vector<std::string> roots, bool shell_enabled) {
  fs::path folder = index_path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("index path has no directory"));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("could not create " + folder.string() + ": " + ec.message());
  std::string bytes = encode_snapshot(std::move(entries), std::move(roots), shell_enabled);

  auto held = publishes.lock();
  int slot = read_snapshot_slot(folder).value_or(0) == 1 ? 0 : 1;
  if (auto written = replace_file(folder / snapshot_file_name(slot), bytes); !written) return written;
  if (auto flipped = replace_file(folder / kSlotFileName, slot == 1 ? "1" : "0"); !flipped) return flipped;
  ++*held;
  return {};
}

}  // namespace tavlin::shell
