// The folder tables of the index: watched folders, Orvik Folders (with the hand-over list the
// desktop program leaves beside the index), and the paths that could not be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

struct WatchedFolder {
  std::string folder_key;
  std::filesystem::path path;
  std::string label;
  std::int64_t added_unix = 0;
  bool operator==(const WatchedFolder&) const = default;
};

struct FileNote {
  std::filesystem::path path;  // the stored key
  std::optional<std::filesystem::path> orvik_folder;  // the deepest Orvik Folder holding the file
  std::int64_t version_count = 0;
};

// Oldest first, ties in the order they were added.
IndexResult<std::vector<WatchedFolder>> list_watched_folders(const Connection& db);
// The folder now in the table for the path: an existing one (same key) is returned unchanged.
IndexResult<WatchedFolder> add_watched_folder(const Connection& db, const std::filesystem::path& path,
                                              std::string_view label, std::string_view folder_key);
// Whether a row went; the folder's files and versions stay.
IndexResult<bool> remove_watched_folder(const Connection& db, std::string_view folder_key);
IndexResult<bool> set_watched_folder_label(const Connection& db, std::string_view folder_key, std::string_view label);

// Adding a folder that is there already keeps its first time.
IndexResult<void> add_orvik_folder(const Connection& db, const std::filesystem::path& path);
// The stored keys, as paths.
IndexResult<std::vector<std::filesystem::path>> list_orvik_folders(const Connection& db);
// Forgets the folder and every file and version at or under it; answers the number of files removed.
IndexResult<std::int64_t> remove_orvik_folder(const Connection& db, const std::filesystem::path& path);
// Stores the folders of explorer-snap-folders.txt beside the index. A line that is not the absolute
// path of an existing folder is skipped. The file is removed only once every line was handled, so a
// failing store leaves it for the next time. Answers the number of lines read.
IndexResult<std::int64_t> take_in_folder_list(const Connection& db);

IndexResult<void> mark_unreadable(const Connection& db, const std::filesystem::path& path, std::int64_t seen_unix);
IndexResult<void> clear_unreadable(const Connection& db, const std::filesystem::path& path);
IndexResult<std::int64_t> count_unreadable(const Connection& db);

// Notes of the files with these ids, in the order given; ids without a row are left out.
IndexResult<std::vector<FileNote>> describe_files(const Connection& db, const std::vector<std::string>& ids);

}  // namespace tavlin::index
