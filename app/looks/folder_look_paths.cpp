/*
 * Places the icon file and the saved looks under the data folder, and reads or replaces small
 * files whole. The icon check goes through the same reader and the same replacing write as other
 * look files, and failures come back as the system's message text.
 */
#include "app/looks/folder_look_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/unique_fd.h"

namespace tavlin::app {

namespace fs = std::filesystem;

FolderLookPaths folder_look_paths(const fs::path& data_folder) {
  return {data_folder / "folder-icons", data_folder / "orvik-folder.ico"};
}

bool exists_here(const fs::path& path) {
  struct stat meta {};
  return ::lstat(path.c_str(), &meta) == 0;
}

std::expected<Bytes, std::string> read_look_file(const fs::path& file) {
  auto fd = UniqueFd::open(file, O_RDONLY);
  if (!fd) return std::unexpected(fd.error().message());
  Bytes bytes;
  std::array<std::uint8_t, 16384> buffer{};
  for (;;) {
    auto got = fd->read_some(buffer);
    if (!got) return std::unexpected(got.error().message());
    // Zero bytes read means the end, so an empty file gives empty bytes and no error.
    if (*got == 0) return bytes;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

std::expected<void, std::string> write_look_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
  struct stat old {};
  // 07777 keeps the permission bits and drops the file type: 0100444 becomes 0444.
  const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".tmp");
  // A new file is open to its owner alone until fchmod sets the final mode, and a link standing at
  // the temporary name makes the open fail.
  auto fd = UniqueFd::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (!fd) return std::unexpected(fd.error().message());
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::error_code failed;
  // Contents and mode are settled before the rename, so the final name shows the old file or the
  // complete new one.
  if (auto written = fd->write_all(text); !written) failed = written.error();
  else if (::fchmod(fd->get(), mode) != 0) failed = std::error_code(errno, std::generic_category());
  else if (::rename(temporary.c_str(), file.c_str()) != 0) failed = std::error_code(errno, std::generic_category());
  if (!failed) return {};
  ::unlink(temporary.c_str());
  return std::unexpected(failed.message());
}

std::expected<void, std::string> ensure_folder_icon_file(const FolderLookPaths& paths) {
  const auto icon = builtin_folder_icon();
  // A failed read counts as different bytes, so a missing icon is written afresh.
  if (auto held = read_look_file(paths.icon_file); held && std::ranges::equal(*held, icon)) return {};
  std::error_code ec;
  fs::create_directories(paths.icon_file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return write_look_file(paths.icon_file, icon);
}

}  // namespace tavlin::app
