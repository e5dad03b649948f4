/*
 * Writes the bytes to a temporary file beside the target, renames it into place and flushes the
 * folder, stopping at the first step that fails.
 */
#include "base/atomic_replace.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "base/unique_fd.h"

namespace tavlin {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<void, std::error_code> fill(UniqueFd& fd, std::string_view bytes) {
  if (auto wrote = fd.write_all(bytes); !wrote) return wrote;
  // Flushed before the rename, so a crash never leaves a renamed but empty file.
  if (auto synced = fd.sync(); !synced) return synced;
  // Closing can also report a failed write, so its result counts before the rename.
  return fd.close();
}

}  // namespace

std::expected<void, std::error_code> atomic_replace(const std::filesystem::path& file, std::string_view bytes,
                                                    mode_t mode) {
  auto temp = file;
  temp += ".tmp";
  // The mode applies only when this open creates the file, and the umask is taken off it.
  auto fd = UniqueFd::open(temp, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!fd) return std::unexpected(fd.error());
  auto written = fill(*fd, bytes);
  if (written && std::rename(temp.c_str(), file.c_str()) != 0) written = std::unexpected(last_error());
  if (!written) {
    // A failed removal is ignored so that the caller gets the error that stopped the write.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return written;
  }
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  auto dir = UniqueFd::open(folder, O_RDONLY | O_DIRECTORY);
  // From here on the new content is already in place; an error means only that the folder could
  // not be flushed.
  if (!dir) return std::unexpected(dir.error());
  return dir->sync();
}

}  // namespace tavlin
