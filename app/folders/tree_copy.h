// Copying files and folder trees into a folder without ever overwriting, following a link, or
// leaving a half-made copy behind. Everything works relative to open folder descriptors, so a folder
// swapped for a link mid-copy is not entered and trees deeper than PATH_MAX are reached. Every
// target is made exclusively: a folder with mkdirat, a file under a hidden ".tmp" name of its own
// (which the sync rules ignore) renamed into place without replacing. On failure only what this
// copy made is removed, deepest first, and a folder only when it is then empty.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace tavlin::app {

inline constexpr std::size_t kMaxCopyDepth = 64;
inline constexpr std::size_t kMaxCopyEntries = 200'000;
inline constexpr std::string_view kTooDeep = "folders inside folders go too deep";
inline constexpr std::string_view kTooMany = "that folder holds too many items";
inline constexpr std::string_view kNotRegular = "not a regular file";

struct CopyFailure {
  std::string text;
  int code = 0;  // the system's error number, when it was one
  // The target name itself was taken (by someone else); nothing was made.
  bool target_taken = false;
};

// Something the copy made, so that a failure can take back exactly that.
struct MadeEntry {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  bool folder = false;
  std::vector<MadeEntry> children;
};

struct CopyDone {
  std::size_t files = 0;
  MadeEntry made;
};

using CopyResult = std::expected<CopyDone, CopyFailure>;

// A folder opened without following a link in its last component.
std::expected<UniqueFd, CopyFailure> open_folder_at(int at, const std::filesystem::path& path);
// A regular file opened for reading, O_NOFOLLOW and O_NONBLOCK (a FIFO or device never blocks the
// open) and checked with fstat before a byte is read; `info` gets its status.
std::expected<UniqueFd, CopyFailure> open_regular_file_at(int at, const std::filesystem::path& path,
                                                          struct stat& info);

// Copies the open regular file to `name` in the folder, keeping its modification time and
// permission bits.
CopyResult copy_file_into(int source, const struct stat& info, int folder, const std::string& name);
// Makes `name` in the folder and copies the open source folder's tree into it; links, FIFOs,
// sockets and devices inside are skipped. `budget` counts the files and folders still allowed.
CopyResult copy_folder_into(int source, int folder, const std::string& name, std::size_t depth,
                            std::size_t& budget);
// Takes back what a finished copy made; what anyone else put there stays.
void remove_made(int folder, const MadeEntry& made);

// The tree of `source` copied to `target`, which must not exist yet; the number of files copied,
// or the error's text. On failure nothing this copy made is left.
std::expected<std::size_t, std::string> copy_tree_into_folder(const std::filesystem::path& source,
                                                              const std::filesystem::path& target,
                                                              std::size_t depth, std::size_t& budget);

}  // namespace tavlin::app
