/*
 * Copies a file or a folder tree through open descriptors and records what it makes on the way.
 * copy_folder_into makes a folder and has copy_entries list the source; copy_entry then calls
 * copy_folder_into again for a subfolder or copy_file_into for a file. Each finished part returns
 * a MadeEntry with its device and inode, which the parent keeps as a child. When an entry fails,
 * each level hands its own record to remove_made and passes the error up. One budget is shared by
 * reference over the whole tree, while the depth grows by one per level.
 */
#include "app/folders/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <system_error>
#include <vector>

#include "base/random.h"

namespace tavlin::app {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The code is passed in, so callers must read errno before another call can change it. EEXIST sets
// target_taken; callers for whom the clash is not about the target name wrap the result in nested.
CopyFailure system_failure(int code) {
  return {std::error_code(code, std::generic_category()).message(), code, code == EEXIST};
}

// Inside a copy a taken name is an error like any other: only the top-level name may move on.
CopyFailure nested(CopyFailure failure) {
  failure.target_taken = false;
  return failure;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// A random stem for this process, drawn once, and a counter: each temporary name is new without a
// draw per file.
std::string temp_file_name() {
  // Byte 0x3f becomes "3f", the high four bits first, so the stem carries eight hex digits. A
  // static local is initialised once even with several threads, and fetch_add gives each caller
  // its own number.
  static const std::string stem = [] {
    std::array<std::uint8_t, 4> bytes{};
    random_bytes(bytes);
    std::string text = ".tavlin-add-";
    for (const auto byte : bytes) {
      constexpr std::string_view kHex = "0123456789abcdef";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xf];
    }
    return text + "-";
  }();
  static std::atomic<std::uint64_t> counter{0};
  return stem + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// A short hidden name ending ".tmp", made exclusively; never made from the item's name, which may
// already be as long as a name can be.
std::expected<std::pair<UniqueFd, std::string>, CopyFailure> make_temp_file(int folder) {
  // O_EXCL makes a taken name fail with EEXIST, and the next counter value is tried, up to 16
  // times; another error ends the loop at once. Mode 0600 keeps the content to the owner until
  // finish_file sets the final bits.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temp_file_name();
    UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid()) return std::pair{std::move(fd), std::move(name)};
    if (errno != EEXIST) return std::unexpected(nested(system_failure(errno)));
  }
  return std::unexpected(nested(system_failure(EEXIST)));
}

std::expected<void, int> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(errno);
    // write may take less than it was given: if 60 of 100 bytes go out, the next round offers the
    // remaining 40.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

std::expected<void, int> copy_by_reading(int source, int target, off_t offset) {
  std::vector<char> buffer(128 * 1024);
  while (true) {
    // pread leaves the descriptor's own position alone, so one open source can be copied several
    // times.
    const ssize_t got = ::pread(source, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    if (got == 0) return {};
    if (auto written = write_all(target, buffer.data(), static_cast<std::size_t>(got)); !written) return written;
    offset += got;
  }
}

// The kernel copies within a file system; across file systems, or where it cannot, bytes are read.
std::expected<void, int> copy_bytes(int source, int target) {
  off_t in = 0;
  while (true) {
    // The kernel moves `in` forward and leaves the source's position alone, while the target
    // advances by its own position. A call may copy less than the 1 GiB asked for, so the loop
    // runs until one returns 0.
    const ssize_t copied = ::copy_file_range(source, &in, target, nullptr, std::size_t{1} << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                             errno == EPERM || errno == ETXTBSY;
    // Reading starts again from offset 0, so it may take over only while nothing has been copied;
    // later it would append the beginning of the file a second time.
    if (in == 0 && unsupported) return copy_by_reading(source, target, 0);
    return std::unexpected(errno);
  }
}

// Where a file system has no RENAME_NOREPLACE, a hard link gives the same never-replace rule.
std::expected<void, CopyFailure> place_without_replacing(int folder, const std::string& temp, const std::string& name) {
  // Both ways fail with EEXIST when the name exists, and the error is not passed through nested,
  // so the caller sees target_taken. After linkat the file has two names, and removing the
  // temporary one leaves just `name`.
  if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return std::unexpected(system_failure(errno));
  if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) return std::unexpected(system_failure(errno));
  ::unlinkat(folder, temp.c_str(), 0);
  return {};
}

std::expected<void, int> finish_file(int fd, const struct stat& info, struct stat& made) {
  // The access time is left alone. Times are set after the content, since a later write would move
  // the modification time. The mask 0777 drops the set-id and sticky bits: 04755 becomes 0755.
  const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, info.st_mtim};
  if (::fchmod(fd, info.st_mode & 0777) != 0 || ::futimens(fd, times.data()) != 0 || ::fstat(fd, &made) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

enum class EntryKind { Folder, File, Skip };

// The listing's own word when it has one; links, FIFOs, sockets and devices are skipped.
EntryKind entry_kind(int source, const dirent& entry) {
  unsigned char type = entry.d_type;
  // Some file systems give no type in the listing, so the entry's own status is read without
  // following a link.
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (::fstatat(source, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Skip;
    if (S_ISDIR(info.st_mode)) type = DT_DIR;
    if (S_ISREG(info.st_mode)) type = DT_REG;
  }
  if (type == DT_DIR) return EntryKind::Folder;
  if (type == DT_REG) return EntryKind::File;
  return EntryKind::Skip;
}

// None: the entry turned out to be something that is skipped (it changed since it was listed).
using EntryResult = std::expected<std::optional<CopyDone>, CopyFailure>;

EntryResult copy_entry(int source, int target, const char* name, EntryKind kind, std::size_t depth,
                       std::size_t& budget) {
  if (kind == EntryKind::Folder) {
    UniqueFd child(::openat(source, name, kFolderFlags));
    // The entry was a folder when listed, so these errors mean that the name now leads to a link
    // or to something else.
    if (!child.valid() && (errno == ELOOP || errno == ENOTDIR)) return std::nullopt;
    if (!child.valid()) return std::unexpected(system_failure(errno));
    auto copied = copy_folder_into(child.get(), target, name, depth + 1, budget);
    if (!copied) return std::unexpected(nested(copied.error()));
    return std::move(*copied);
  }
  struct stat info {};
  auto file = open_regular_file_at(source, name, info);
  // A file that became something else since it was listed is skipped like it.
  if (!file && (file.error().text == kNotRegular || file.error().code == ELOOP)) return std::nullopt;
  if (!file) return std::unexpected(file.error());
  auto copied = copy_file_into(file->get(), info, target, name);
  if (!copied) return std::unexpected(nested(copied.error()));
  return std::move(*copied);
}

std::expected<std::size_t, CopyFailure> copy_entries(int source, int target, std::size_t depth,
                                                     std::size_t& budget, MadeEntry& made) {
  // closedir closes the descriptor it was given, but `source` is still needed to open the entries,
  // so the listing runs on a duplicate. If fdopendir fails it has not taken the duplicate over,
  // which is then closed by hand.
  const int listing = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return std::unexpected(system_failure(errno));
  DirPtr dir(::fdopendir(listing));
  if (!dir) {
    const int code = errno;
    ::close(listing);
    return std::unexpected(system_failure(code));
  }
  std::size_t files = 0;
  errno = 0;
  // readdir returns null both at the end and on an error, and only errno tells them apart.
  // Clearing it in the loop step covers every continue too, so a value left by work on an entry is
  // not taken for a listing error.
  for (dirent* entry = ::readdir(dir.get()); entry != nullptr; errno = 0, entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const EntryKind kind = entry_kind(source, *entry);
    if (kind == EntryKind::Skip) continue;
    // Tested before the entry is made: a budget of 10 lets ten entries through and fails at the
    // eleventh. Entries skipped by kind cost nothing, and the top folder is not counted.
    if (budget == 0) return std::unexpected(CopyFailure{std::string(kTooMany)});
    --budget;
    auto copied = copy_entry(source, target, entry->d_name, kind, depth, budget);
    // A failed child has already taken back its own work, so the children recorded here are
    // finished ones, left for the caller to remove.
    if (!copied) return std::unexpected(copied.error());
    if (!*copied) continue;
    files += (*copied)->files;
    made.children.push_back(std::move((*copied)->made));
  }
  if (errno != 0) return std::unexpected(system_failure(errno));
  return files;
}

void remove_children(int folder, const MadeEntry& made) {
  for (const auto& child : made.children | std::views::reverse) remove_made(folder, child);
}

}  // namespace

std::expected<UniqueFd, CopyFailure> open_folder_at(int at, const std::filesystem::path& path) {
  UniqueFd fd(::openat(at, path.c_str(), kFolderFlags));
  if (!fd.valid()) return std::unexpected(system_failure(errno));
  return fd;
}

std::expected<UniqueFd, CopyFailure> open_regular_file_at(int at, const std::filesystem::path& path,
                                                          struct stat& info) {
  UniqueFd fd(::openat(at, path.c_str(), kFileFlags));
  if (!fd.valid()) return std::unexpected(system_failure(errno));
  // The type is read from the open descriptor, so what is checked is what will be read, even if
  // the name is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_failure(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(CopyFailure{std::string(kNotRegular)});
  return fd;
}

// The content is written, given its bits and times and closed before it gets its name, so `name`
// never shows a half-written file. The inode read from the temporary file still fits the record
// afterwards, because neither a rename nor a hard link changes it.
CopyResult copy_file_into(int source, const struct stat& info, int folder, const std::string& name) {
  auto temp = make_temp_file(folder);
  if (!temp) return std::unexpected(temp.error());
  auto& [fd, temp_name] = *temp;
  const auto fail = [&](CopyFailure failure) -> CopyResult {
    ::unlinkat(folder, temp_name.c_str(), 0);
    return std::unexpected(std::move(failure));
  };
  struct stat made {};
  if (auto copied = copy_bytes(source, fd.get()); !copied) return fail(nested(system_failure(copied.error())));
  if (auto finished = finish_file(fd.get(), info, made); !finished) return fail(nested(system_failure(finished.error())));
  // close can report a write error that comes late, so its result counts. release gives up the
  // descriptor so that the destructor does not close it again.
  if (::close(fd.release()) != 0) return fail(nested(system_failure(errno)));
  if (auto placed = place_without_replacing(folder, temp_name, name); !placed) return fail(placed.error());
  return CopyDone{1, MadeEntry{name, made.st_dev, made.st_ino, false, {}}};
}

CopyResult copy_folder_into(int source, int folder, const std::string& name, std::size_t depth,
                            std::size_t& budget) {
  // A walk that starts at depth 0 still copies depth 64 and is refused at 65, before that folder
  // is made.
  if (depth > kMaxCopyDepth) return std::unexpected(CopyFailure{std::string(kTooDeep)});
  struct stat info {};
  if (::fstat(source, &info) != 0) return std::unexpected(system_failure(errno));
  // The copy stays the owner's to write into, whatever the original allowed.
  if (::mkdirat(folder, name.c_str(), (info.st_mode & 0777) | 0700) != 0) return std::unexpected(system_failure(errno));
  UniqueFd target(::openat(folder, name.c_str(), kFolderFlags));
  struct stat made_info {};
  if (!target.valid() || ::fstat(target.get(), &made_info) != 0) {
    // The error is kept before unlinkat can overwrite errno.
    const CopyFailure failure = nested(system_failure(errno));
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    return std::unexpected(failure);
  }
  MadeEntry made{name, made_info.st_dev, made_info.st_ino, true, {}};
  auto files = copy_entries(source, target.get(), depth, budget, made);
  if (!files) {
    target.reset();
    remove_made(folder, made);
    return std::unexpected(files.error());
  }
  return CopyDone{*files, std::move(made)};
}

// A name that now belongs to another device and inode is left alone. In a folder the children go
// first, last made first, because AT_REMOVEDIR removes only an empty folder. Errors are not
// reported: what cannot be removed stays.
void remove_made(int folder, const MadeEntry& made) {
  struct stat info {};
  if (::fstatat(folder, made.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (info.st_dev != made.device || info.st_ino != made.inode) return;
  if (!made.folder) {
    ::unlinkat(folder, made.name.c_str(), 0);
    return;
  }
  if (UniqueFd inner(::openat(folder, made.name.c_str(), kFolderFlags)); inner.valid()) remove_children(inner.get(), made);
  // Fails, leaving the folder, when something that is not ours is inside.
  ::unlinkat(folder, made.name.c_str(), AT_REMOVEDIR);
}

std::expected<std::size_t, std::string> copy_tree_into_folder(const std::filesystem::path& source,
                                                              const std::filesystem::path& target,
                                                              std::size_t depth, std::size_t& budget) {
  auto from = open_folder_at(AT_FDCWD, source);
  if (!from) return std::unexpected(from.error().text);
  const auto parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Unlike the source, the target's parent may be a link, as O_NOFOLLOW is absent here. A bare
  // name such as "Photos 2" has no parent path and is made in the current folder.
  UniqueFd into(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!into.valid()) return std::unexpected(system_failure(errno).text);
  auto copied = copy_folder_into(from->get(), into.get(), target.filename().string(), depth, budget);
  if (!copied) return std::unexpected(copied.error().text);
  return copied->files;
}

}  // namespace tavlin::app
