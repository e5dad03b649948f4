// A folder's look as it was before the system changed it, kept in the data folder's "folder-icons":
// a JSON record and, when the folder had a desktop.ini, a byte-for-byte copy of it; and putting the
// look back for one folder, for a folder and everything beneath it, or for every saved folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/looks/folder_look_paths.h"
#include "app/looks/saved_look_record.h"
#include "base/encoding.h"

namespace tavlin::app {

// 16 lower-case hex digits: FNV-1a (64 bits) of the folder's path key.
std::string saved_look_name(const std::filesystem::path& folder);
struct SavedFiles {
  std::filesystem::path json;
  std::filesystem::path backup;
};
SavedFiles saved_look_files(const std::filesystem::path& icons_dir, const std::filesystem::path& folder);

// PutBack, or Skipped when no record can be read; an error leaves both saved files in place.
std::expected<LookOutcome, std::string> put_back_folder_look(const std::filesystem::path& icons_dir,
                                                             const std::filesystem::path& folder);
// The folder and every saved folder beneath it; the folders handled.
std::vector<std::filesystem::path> put_back_looks_under(const FolderLookPaths& paths,
                                                        const std::filesystem::path& folder);
// Every saved folder, then the emptied "folder-icons" and the icon file go.
std::vector<std::filesystem::path> put_back_all_looks(const FolderLookPaths& paths);

// The records of the old folder and of every folder beneath it, rewritten under the new folder's
// names with their backups; a failure takes back those already moved.
std::expected<void, std::string> move_saved_looks(const std::filesystem::path& icons_dir,
                                                  const std::filesystem::path& old_folder,
                                                  const std::filesystem::path& new_folder);

Bytes bytes_or_empty(std::expected<Bytes, std::string> read);

}  // namespace tavlin::app
