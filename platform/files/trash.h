// The Recycle Bin: the freedesktop Trash. A path goes to the home trash ($XDG_DATA_HOME/Trash) when it
// lies on that file system, else to its file system's own trash at the top folder: $topdir/.Trash/$uid
// when .Trash is a real sticky folder, otherwise $topdir/.Trash-$uid (0700). The .trashinfo file is
// made first, with O_EXCL under a name no other item holds, and then the item is renamed into files/.
// Nothing is ever copied across file systems: a failed rename leaves the item where it was, removes
// the info file and gives the error.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace tavlin::platform {

struct TrashedItem {
  std::filesystem::path file;  // the item's place in the trash's files/
  std::filesystem::path info;  // its .trashinfo
};

struct TrashOptions {
  // The home trash; empty: <data home>/Trash.
  std::filesystem::path home_trash;
  // Renames without replacing; 0 or the errno. Tests put a failing one here.
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

std::expected<TrashedItem, std::string> move_to_trash(const std::filesystem::path& path, const TrashOptions& options = {});

// The trash folder of a file system whose top folder is `topdir`, made when missing.
std::expected<std::filesystem::path, std::string> topdir_trash_folder(const std::filesystem::path& topdir);

}  // namespace tavlin::platform
